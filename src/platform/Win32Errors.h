// Win32 error codes in the platform layer's terms.
#pragma once

#include <string>

namespace talvxml::win32 {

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

// OXEFail for a Win32 error: returns `status` after recording "<what> '<path>': <reason>",
// the reason as Win32Reason gives it.
long OXEFailWin32(long status, const char* what, const std::string& path, unsigned long error);

} // namespace talvxml::win32
