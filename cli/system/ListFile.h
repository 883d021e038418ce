// A batch's list of folders (`convert --batch --list FILE`) read through the platform's
// file-system seam, as it arrives, and decoded by the platform's rules (platform/ListFile.h): the
// same reading on every system, the system's own rules of names in the decoding.
#pragma once

#include <atomic>
#include <string>

#include "platform/ListFile.h"

namespace talvxml::cli {

// How reading a list ended.
struct ListReading {
    ListDecoding decoding; // the entries, or what refuses the list and on which line
    std::string failure;   // "" or why the list cannot be read, in the system's words
    bool stopped = false;  // `stop` became true while the list was waited for
};

// Reads the list `path` ("-": standard input; a closed one is no empty list) and decodes it.
// A FIFO is opened without waiting for its writer, and each read waits only while `stop` (when
// given) is false (Waiting.h): a stop ends the reading at once, and the caller, which sees it,
// converts nothing. No more than kMostListBytes and one block more are read: a longer list
// (/dev/zero, `yes |`) is refused with the line it grew too long on.
ListReading ReadList(const std::string& path, ListSeparator separator,
                     const std::atomic<bool>* stop = nullptr);

} // namespace talvxml::cli
