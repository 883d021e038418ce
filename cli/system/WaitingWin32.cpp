// Waiting on Windows: a pipe is looked at (PeekNamedPipe) until it holds data or its writer is
// gone, a pause is slept in steps, each step ended early by the stop. (A file on a disk and the
// console never wait here: a console's read ends by itself on Ctrl-C.)
#include <windows.h>

#include <bit>

#include "system/Waiting.h"

namespace talvxml::cli {

namespace {

// How often a wait looks at the stop and at the pipe.
constexpr DWORD kStepMilliseconds = 10;

bool Stopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load();
}

} // namespace

bool WaitToRead(const sys::File& file, const std::atomic<bool>* stop) {
    const auto handle = std::bit_cast<HANDLE>(file.Native());
    for (;;) {
        if (Stopped(stop)) return false;
        if (GetFileType(handle) != FILE_TYPE_PIPE) return true;
        DWORD available = 0;
        // Data, or a failure (the writer gone: the read then ends the list), is no wait.
        if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) == 0 || available > 0) {
            return true;
        }
        Sleep(kStepMilliseconds);
    }
}

bool Pause(int milliseconds, const std::atomic<bool>* stop) {
    for (int waited = 0; waited < milliseconds; waited += static_cast<int>(kStepMilliseconds)) {
        if (Stopped(stop)) return false;
        Sleep(kStepMilliseconds);
    }
    return !Stopped(stop);
}

} // namespace talvxml::cli
