// The system's errors as std::error_code: the system's own code and words, and the errno class it
// stands for, on every system.
#pragma once

#include <system_error>

namespace talvxml::sys {

// The last error of a system call on this thread: errno on POSIX (the generic category, whose
// words are strerror's), GetLastError() on Windows (win32::Win32Category(): the reason in
// Windows' words, "Permission denied (the file is in use by another process)", comparing equal
// to the errno condition that stands for it).
std::error_code LastError();

// An errno value as an error code, on every system.
inline std::error_code ErrnoError(int errnum) {
    return {errnum, std::generic_category()};
}

// The errno value that `error` stands for, for a caller that decides by the class of a failure
// (gone, forbidden, no memory) the same way on every system. 0 for no error.
inline int ErrnoOf(const std::error_code& error) {
    return error ? error.default_error_condition().value() : 0;
}

} // namespace talvxml::sys
