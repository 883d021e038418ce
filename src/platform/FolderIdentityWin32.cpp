// Folder identity on Win32: the volume's serial number and the file index, the pair that names
// one file or folder on a volume as device and inode do on POSIX.
#include <windows.h>

#include "FolderIdentity.h"
#include "Win32Paths.h"

namespace talvxml {

namespace {

struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// The identity of the folder `name` leads to, links and junctions followed; false when it is
// no folder or cannot be opened. FILE_FLAG_BACKUP_SEMANTICS is what opens a folder (it asks
// for no privilege); reading attributes needs no right to list the folder.
bool FolderIdentityOf(const OXEUnicodeString& name, Identity& identity) {
    const HANDLE handle =
        CreateFileW(win32::ExtendedPath(name.NarrowView()).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

} // namespace

bool IsSameFolder(const OXEUnicodeString& a, const OXEUnicodeString& b) {
    Identity first;
    Identity second;
    return FolderIdentityOf(a, first) && FolderIdentityOf(b, second) &&
           first.volume == second.volume && first.indexHigh == second.indexHigh &&
           first.indexLow == second.indexLow;
}

} // namespace talvxml
