// Folder identity on POSIX stat: device and inode.
#include "FolderIdentity.h"

#include <sys/stat.h>

namespace talvxml {

bool IsSameFolder(const OXEUnicodeString& a, const OXEUnicodeString& b) {
    struct stat first {};
    struct stat second {};
    if (stat(a.ConvertToChar(), &first) != 0 || stat(b.ConvertToChar(), &second) != 0) {
        return false;
    }
    return S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace talvxml
