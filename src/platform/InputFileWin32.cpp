// Reading a regular file on Win32 calls, by its UTF-8 path.
#include <windows.h>

#include <cerrno>

#include "InputFile.h"
#include "Win32Errors.h"
#include "Win32Paths.h"

InputFile::~InputFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

int InputFile::Open(const char* path) {
    // Others may go on reading, writing, renaming or deleting the file while it is read, as on
    // POSIX. Only a file of data on a disk is kept: not a folder, a device or a pipe.
    const HANDLE handle =
        CreateFileW(talvxml::win32::ExtendedPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return talvxml::win32::ErrnoFromWin32(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return EINVAL;
    }
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle;
    return 0;
}

std::int64_t InputFile::Read(char* data, std::size_t size, int& error) {
    const DWORD chunk = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, data, chunk, &got, nullptr) == 0) {
        error = talvxml::win32::ErrnoFromWin32(GetLastError());
        return -1;
    }
    return got;
}
