// Folder identity on Win32: the volume's serial number and the file index, the pair that names
// one file or folder on a volume as device and inode do on POSIX.
#include <windows.h>

#include "FolderIdentity.h"
#include "Win32Files.h"

namespace talvxml {

namespace {

struct Identity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

// The identity of the folder `name` leads to, links and junctions followed; false when it is
// no folder or cannot be opened.
bool FolderIdentityOf(const OXEUnicodeString& name, Identity& identity) {
    const HANDLE handle = win32::OpenForAttributes(name.NarrowView());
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
