// The report's and failed list's system calls on Windows: FlushFileBuffers on the C run time's
// descriptor's handle, a file beside the report made through the file-system seam (sharing its
// deletion, so that it can be renamed while it is open), the report closed before the rename (a
// file open here without its deletion shared cannot be renamed over).
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/Win32Errors.h"
#include "system/OpenFolder.h"
#include "system/RecordFiles.h"

namespace talvxml::cli {

std::error_code FlushRecordFile(int fd) {
    const HANDLE handle = HandleOfDescriptor(fd);
    // A pipe or the console holds nothing to flush.
    if (GetFileType(handle) != FILE_TYPE_DISK) return {};
    if (FlushFileBuffers(handle) != 0) return {};
    return win32::Win32Error(GetLastError());
}

bool IsRegularRecordFile(int fd) {
    return GetFileType(HandleOfDescriptor(fd)) == FILE_TYPE_DISK;
}

namespace records {

sys::File DuplicateOf(int fd) {
    return FileOfDescriptor(fd);
}

int MakeFileBeside(const std::string& path, int, std::string& temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[17];
        (void)std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        temporary = path + "." + digits;
        sys::File file;
        const std::error_code error = sys::OpenForWriting(temporary, file);
        if (error == std::errc::file_exists) continue;
        if (error) return -1;
        // A descriptor of the C run time on a handle of its own to the same open file.
        const int fd = DescriptorOf(file);
        if (fd < 0) {
            (void)file.Close();
            RemoveRecordFile(temporary);
        }
        return fd;
    }
    return -1;
}

void CloseBeforeReplacing(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

} // namespace records

} // namespace talvxml::cli
