// Opening for attributes, describing, reading and moving a file on Win32.
#include "Win32Files.h"

#include <windows.h>

#include <thread>

#include "Win32Paths.h"

namespace talvxml::win32 {

// Wraps Win32 opening, describing and reading behind plain types. A handle from OpenForAttributes
// is the caller's to close and carries no right to read data, so ReadSome needs one opened
// otherwise.
void* OpenForAttributes(std::string_view path) {
    return CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool DescribeOpenFile(void* handle, bool& regular, std::uint64_t& size) {
    regular = false;
    size = 0;
    SetLastError(NO_ERROR); // GetFileType tells an unknown type from a failure only by it
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    if (type != FILE_TYPE_DISK) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return false;
    regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // The high half is widened before the shift: halves 1 and 5 give 4294967301, while shifting a
    // 32-bit value by 32 is undefined.
    size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return true;
}

std::int64_t ReadSome(void* handle, char* data, std::size_t size) {
    // Without the cap, a 4 GiB request would be cast to 0 and look like the end of the file.
    const DWORD chunk = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (ReadFile(handle, data, chunk, &got, nullptr) == 0) return -1;
    return got;
}

namespace {

// True when another process holds `path` open without sharing its deletion, which a move of it
// (or onto it) needs: the reason behind an ERROR_ACCESS_DENIED that MoveFileExW gives for it.
bool HeldWithoutDeleteSharing(const std::wstring& path) {
    const HANDLE handle = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace

unsigned long MoveReplacing(const std::wstring& from, const std::wstring& to,
                            const MoveWait& wait) {
    DWORD error = ERROR_SUCCESS;
    auto pause = kFirstMoveWait;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return ERROR_SUCCESS;
        }
        error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
            attempt == kMoveAttempts) {
            break;
        }
        if (wait) {
            wait(pause);
        } else {
            std::this_thread::sleep_for(pause);
        }
        pause *= 2;
    }
    if (error == ERROR_ACCESS_DENIED &&
        (HeldWithoutDeleteSharing(to) || HeldWithoutDeleteSharing(from))) {
        error = ERROR_SHARING_VIOLATION;
    }
    return error;
}

} // namespace talvxml::win32
