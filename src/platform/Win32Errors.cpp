// Win32 error codes as errno values and failure texts.
#include "Win32Errors.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "OXEStatus.h"

namespace talvxml::win32 {

namespace {

// Translates Win32 error codes through one constant table into errno values and readable reasons.
// ErrnoFromWin32 and Win32Reason look a code up with the same Find and share the fallback EIO, so
// the number and the words for an error agree. OXEFailWin32 adds those words to the text that
// OXEFail records. The code comes in as an argument and GetLastError() is not read here, so a
// caller has to fetch it before another system call can overwrite it.
struct Mapping {
    DWORD error;
    int errnum;
    const char* detail; // said besides the errno value's text, or nullptr
};

constexpr Mapping kMappings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT, nullptr},
    {ERROR_PATH_NOT_FOUND, ENOENT, nullptr},
    {ERROR_INVALID_DRIVE, ENOENT, nullptr},
    {ERROR_BAD_NETPATH, ENOENT, "the network path was not found"},
    {ERROR_BAD_NET_NAME, ENOENT, "the network name was not found"},
    {ERROR_BAD_PATHNAME, ENOENT, nullptr},
    {ERROR_DIRECTORY, ENOTDIR, nullptr},
    {ERROR_INVALID_NAME, EINVAL, "the name is not valid on Windows"},
    {ERROR_ACCESS_DENIED, EACCES, nullptr},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES, nullptr},
    {ERROR_WRITE_PROTECT, EROFS, nullptr},
    {ERROR_SHARING_VIOLATION, EACCES, "the file is in use by another process"},
    {ERROR_LOCK_VIOLATION, EACCES, "a part of the file is locked by another process"},
    {ERROR_FILE_EXISTS, EEXIST, nullptr},
    {ERROR_ALREADY_EXISTS, EEXIST, nullptr},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP, "the name leads through too many links"},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE, nullptr},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM, nullptr},
    {ERROR_OUTOFMEMORY, ENOMEM, nullptr},
    {ERROR_NO_SYSTEM_RESOURCES, ENOMEM, "too few system resources"},
    {ERROR_NONPAGED_SYSTEM_RESOURCES, ENOMEM, "too few system resources"},
    {ERROR_PAGED_SYSTEM_RESOURCES, ENOMEM, "too few system resources"},
    {ERROR_WORKING_SET_QUOTA, ENOMEM, "the working set quota is used up"},
    {ERROR_PAGEFILE_QUOTA, ENOMEM, "the paging file quota is used up"},
    {ERROR_COMMITMENT_LIMIT, ENOMEM, "the paging file is too small"},
    {ERROR_NOT_ENOUGH_QUOTA, ENOMEM, "the quota is used up"},
    {ERROR_DISK_FULL, ENOSPC, nullptr},
    {ERROR_HANDLE_DISK_FULL, ENOSPC, nullptr},
    {ERROR_FILE_TOO_LARGE, EFBIG, nullptr},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG, nullptr},
    {ERROR_NOT_SAME_DEVICE, EXDEV, nullptr},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY, nullptr},
    {ERROR_INVALID_PARAMETER, EINVAL, nullptr},
    {ERROR_INVALID_FUNCTION, ENOSYS, "the device or file system does not offer it"},
    {ERROR_NOT_SUPPORTED, ENOSYS, "the device or file system does not offer it"},
    {ERROR_CRC, EIO, "a data error (cyclic redundancy check)"},
    {ERROR_READ_FAULT, EIO, nullptr},
    {ERROR_WRITE_FAULT, EIO, nullptr},
    {ERROR_GEN_FAILURE, EIO, nullptr},
    {ERROR_IO_DEVICE, EIO, nullptr},
    {ERROR_NOT_READY, EIO, "the device is not ready"},
    {ERROR_FILE_CORRUPT, EIO, "the file is corrupt"},
    {ERROR_DISK_CORRUPT, EIO, "the disk structure is corrupt"},
    {ERROR_NETNAME_DELETED, EIO, "the network name is no longer available"},
    {ERROR_UNEXP_NET_ERR, EIO, "an unexpected network error"},
    {ERROR_DEV_NOT_EXIST, EIO, "the network resource or device is no longer available"},
    {ERROR_SEM_TIMEOUT, EIO, "the network timed out"},
};

// Scans the table from the top, so the first row for a code wins and a second one would have no
// effect. The pointer leads into static data and stays valid; nullptr means no row, which is
// different from a row whose `detail` is nullptr.
const Mapping* Find(DWORD error) {
    for (const Mapping& mapping : kMappings) {
        if (mapping.error == error) return &mapping;
    }
    return nullptr;
}

} // namespace

int ErrnoFromWin32(unsigned long error) {
    const Mapping* mapping = Find(error);
    // NO_ERROR has no row either, so 0 gives EIO, not 0: the result cannot be used to ask whether
    // a call failed.
    return mapping != nullptr ? mapping->errnum : EIO;
}

std::string Win32Reason(unsigned long error) {
    const Mapping* mapping = Find(error);
    // The text is copied at once, because a later strerror call may reuse its buffer.
    std::string reason = std::strerror(mapping != nullptr ? mapping->errnum : EIO);
    // The number is added only for a code without a row, where EIO alone would hide which error it
    // was. ERROR_SHARING_VIOLATION gets its detail after the EACCES text, and ERROR_FILE_NOT_FOUND
    // stays with the bare ENOENT text.
    if (mapping == nullptr) {
        reason += " (Windows error " + std::to_string(error) + ")";
    } else if (mapping->detail != nullptr) {
        reason += std::string(" (") + mapping->detail + ")";
    }
    return reason;
}

long OXEFailWin32(long status, const char* what, const std::string& path, unsigned long error) {
    OXEFail(status, what, path, 0);
    // Appends to the text recorded just before, so OXEFail has to run first; the other way round
    // the reason would be joined to an older message.
    OXESetLastErrorText(OXEGetLastErrorText() + ": " + Win32Reason(error));
    return status;
}

} // namespace talvxml::win32
