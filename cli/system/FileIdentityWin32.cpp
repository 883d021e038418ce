// What a path names, on Windows: the volume's serial number and the file index of
// GetFileInformationByHandle (the C library's stat has no inode there).
#include <windows.h>

#include "system/FileIdentity.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    // Backup semantics: a folder opens too; no access asked beyond its attributes.
    const HANDLE handle = CreateFileW(PathFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
        info.nNumberOfLinks};
}

} // namespace talvxml::cli
