// Waiting that a batch's stop ends: for a list that a slow writer sends through a pipe or a FIFO,
// and for a reader to open a FIFO that the batch writes its report to. WaitingPosix.cpp on POSIX,
// WaitingWin32.cpp on Windows.
#pragma once

#include <atomic>

#include "platform/FileSystem.h"

namespace talvxml::cli {

// Waits until `file` can be read without waiting (data, or its end; a file on a disk at once);
// false, at once, when `stop` (if given) becomes true first: the signal or console event that
// sets it ends the wait (SignalGuard::kStop).
bool WaitToRead(const sys::File& file, const std::atomic<bool>* stop);

// Waits `milliseconds`; false when `stop` (if given) becomes true first.
bool Pause(int milliseconds, const std::atomic<bool>* stop);

} // namespace talvxml::cli
