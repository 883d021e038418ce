// Win32 error codes in the platform layer's terms: one table gives each code the errno value
// that stands for it and, where that value's text does not say it all, Windows' own words.
#pragma once

#include <string>
#include <system_error>

namespace talvxml::win32 {

// ERROR_STOPPED_ON_SYMLINK, which mingw-w64's headers lack: a link where none is followed.
inline constexpr unsigned long kStoppedOnLink = 681;

// The errno value that stands for a Win32 error code (GetLastError()), so that reasons and
// error classes are the same on Windows as on POSIX: ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND are ENOENT, ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION are EACCES,
// ERROR_CANT_RESOLVE_FILENAME (a link loop) is ELOOP, ERROR_DISK_FULL is ENOSPC, a shortage of
// handles EMFILE, of memory, quota or system resources ENOMEM, a failing disk, device or
// network EIO, and so on; an unknown code is EIO. (So the metadata reader passes over a file
// that is gone, forbidden, held by another process without sharing, or a link loop, and fails
// the run on the rest; see MetadataReader.h.)
int ErrnoFromWin32(unsigned long error);

// The reason of a Win32 error in words: the text of the errno value that stands for it, with
// what Windows said besides where that value does not say it all (a file in use, a read-only
// file, an unknown code: "Input/output error (Windows error 1234)").
std::string Win32Reason(unsigned long error);

// The error category of Win32 error codes: message() is Win32Reason, and a code is equivalent to
// the errno condition ErrnoFromWin32 gives, so that `error == std::errc::permission_denied`
// holds for ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION alike.
const std::error_category& Win32Category() noexcept;
inline std::error_code Win32Error(unsigned long error) {
    return {static_cast<int>(error), Win32Category()};
}

// OXEFail for a Win32 error: returns `status` after recording "<what> '<path>': <reason>",
// the reason as Win32Reason gives it.
long OXEFailWin32(long status, const char* what, const std::string& path, unsigned long error);

} // namespace talvxml::win32
