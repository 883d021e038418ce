// Reading a regular file on Win32 calls, by its UTF-8 path.
#include <windows.h>

#include "InputFile.h"
#include "Win32Errors.h"
#include "Win32Paths.h"

using talvxml::win32::ErrnoFromWin32;

InputFile::~InputFile() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

InputFile::Opened InputFile::Open(const char* path, int& error) {
    // Others may go on reading, writing, renaming or deleting the file while it is read, as on
    // POSIX. Only a file of data on a disk is kept: not a folder, a device or a pipe.
    const HANDLE handle =
        CreateFileW(talvxml::win32::ExtendedPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrnoFromWin32(GetLastError());
        return Opened::kCannotOpen;
    }
    const auto fail = [&](Opened opened) {
        if (opened == Opened::kCannotInspect) error = ErrnoFromWin32(GetLastError());
        CloseHandle(handle);
        return opened;
    };
    SetLastError(NO_ERROR); // GetFileType tells an unknown type from a failure only by it
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return fail(Opened::kCannotInspect);
    if (type != FILE_TYPE_DISK) return fail(Opened::kNotRegular);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return fail(Opened::kCannotInspect);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(Opened::kNotRegular);
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle;
    size_ = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return Opened::kRegularFile;
}

std::int64_t InputFile::Read(char* data, std::size_t size, int& error) {
    const DWORD chunk = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle_, data, chunk, &got, nullptr) == 0) {
        error = ErrnoFromWin32(GetLastError());
        return -1;
    }
    return got;
}
