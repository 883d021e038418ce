// Win32 error codes as errno values and failure texts.
#include "Win32Errors.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "FailureReason.h"

namespace talvxml::win32 {

namespace {

// One row of the lookup table: the key is the Win32 code, and several codes may share an errno
// value, in which case the detail is what tells them apart in a message.
struct Mapping {
    DWORD error;
    int errnum;
    // Win32Reason puts it in parentheses after the errno text, so it is worded as a fragment
    // without a capital or a full stop.
    const char* detail; // said besides the errno value's text, or nullptr
};

// The order of rows does not matter while each code stands here once; of two rows for one code,
// the first would win. A row with EIO and no detail differs from no row at all: its reason is the
// bare EIO text, while an unlisted code also shows its number.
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
    {ERROR_USER_MAPPED_FILE, EACCES, "the file is mapped into memory by another process"},
    {ERROR_DELETE_PENDING, EACCES, "the file is being deleted"},
    {ERROR_CANT_ACCESS_FILE, EACCES, "the file cannot be accessed"},
    {ERROR_FILE_READ_ONLY, EACCES, "the file is read-only"},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM, "it needs a privilege the process does not hold"},
    {ERROR_FILE_EXISTS, EEXIST, nullptr},
    {ERROR_ALREADY_EXISTS, EEXIST, nullptr},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP, "the name leads through too many links"},
    {kStoppedOnLink, ELOOP, "the name is a link, which is not followed here"},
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
    {ERROR_INVALID_HANDLE, EBADF, nullptr},
    {ERROR_BROKEN_PIPE, EPIPE, nullptr},
    {ERROR_NO_DATA, EPIPE, "the pipe is being closed"},
    {ERROR_PIPE_BUSY, EBUSY, "all instances of the pipe are busy"},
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

// A linear scan that returns a pointer into the constant table, valid for the whole run, or
// nullptr for an unlisted code. 0 has no row, so the callers below turn it into EIO: pass them the
// code of a failure.
const Mapping* Find(DWORD error) {
    for (const Mapping& mapping : kMappings) {
        if (mapping.error == error) return &mapping;
    }
    return nullptr;
}

} // namespace

int ErrnoFromWin32(unsigned long error) {
    const Mapping* mapping = Find(error);
    return mapping != nullptr ? mapping->errnum : EIO;
}

std::string Win32Reason(unsigned long error) {
    const Mapping* mapping = Find(error);
    // The fallback must match ErrnoFromWin32's, or the words and the error condition of one code
    // would disagree. The row itself is kept because it also decides the suffix.
    const int errnum = mapping != nullptr ? mapping->errnum : EIO;
    // The C run time has no words for ELOOP: POSIX's own.
    std::string reason =
        errnum == ELOOP ? "Too many levels of symbolic links" : std::strerror(errnum);
    // EIO stands for many codes, so the number is all that identifies an unlisted one.
    if (mapping == nullptr) {
        reason += " (Windows error " + std::to_string(error) + ")";
    } else if (mapping->detail != nullptr) {
        // The std::string comes first because two char pointers cannot be added.
        reason += std::string(" (") + mapping->detail + ")";
    }
    return reason;
}

namespace {

// Win32 error codes with the words of Win32Reason, each equivalent to the errno condition that
// stands for it.
class Win32ErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }
    // The cast undoes the one in Win32Error: 0x80070005 is held as the int -2147024891 and becomes
    // the same 32-bit code again.
    std::string message(int code) const override {
        return Win32Reason(static_cast<unsigned long>(code));
    }
    // The base class's equivalent() compares this result with the condition, so this override
    // alone makes ERROR_WRITE_PROTECT equal std::errc::read_only_file_system. ErrnoOf gets its
    // value from here too.
    std::error_condition default_error_condition(int code) const noexcept override {
        return {ErrnoFromWin32(static_cast<unsigned long>(code)), std::generic_category()};
    }
};

} // namespace

// Categories compare by address, so all codes must share this one object; it is built on the first
// call, which is thread-safe.
const std::error_category& Win32Category() noexcept {
    static const Win32ErrorCategory category;
    return category;
}

// The code comes as an argument, so a caller can save GetLastError() before cleanup calls
// overwrite it.
long OXEFailWin32(long status, const char* what, const std::string& path, unsigned long error) {
    return OXEFailError(status, what, path, Win32Error(error));
}

} // namespace talvxml::win32
