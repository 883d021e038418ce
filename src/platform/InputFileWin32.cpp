// Reading a regular file on Win32 calls, by its UTF-8 path.
#include <windows.h>

#include "InputFile.h"
#include "Win32Errors.h"
#include "Win32Files.h"
#include "Win32Paths.h"

InputFile::~InputFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

InputFile::Opened InputFile::Open(const char* path, std::error_code& error) {
    // Others may go on reading, writing, renaming or deleting the file while it is read, as on
    // POSIX. Only a file of data on a disk is kept: not a folder, a device or a pipe.
    const HANDLE handle =
        CreateFileW(talvxml::win32::ExtendedPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = talvxml::win32::Win32Error(GetLastError());
        return Opened::kCannotOpen;
    }
    bool regular = false;
    std::uint64_t size = 0;
    if (!talvxml::win32::DescribeOpenFile(handle, regular, size)) {
        error = talvxml::win32::Win32Error(GetLastError());
        CloseHandle(handle);
        return Opened::kCannotInspect;
    }
    if (!regular) {
        CloseHandle(handle);
        return Opened::kNotRegular;
    }
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle;
    size_ = size;
    return Opened::kRegularFile;
}

std::int64_t InputFile::Read(char* data, std::size_t size, std::error_code& error) {
    const std::int64_t got = talvxml::win32::ReadSome(handle_, data, size);
    if (got < 0) error = talvxml::win32::Win32Error(GetLastError());
    return got;
}
