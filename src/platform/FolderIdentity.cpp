// Folder identity by the file-system seam's status: device and inode on POSIX, the volume's
// serial number and the file ID on Windows.
#include "FolderIdentity.h"

#include "FileSystem.h"

namespace talvxml {

bool IsSameFolder(const OXEUnicodeString& a, const OXEUnicodeString& b) {
    sys::FileStatus first;
    sys::FileStatus second;
    return !sys::Status(a.NarrowView(), first) && !sys::Status(b.NarrowView(), second) &&
           first.kind == sys::FileKind::kFolder && first.identity.IsKnown() &&
           first.identity == second.identity;
}

} // namespace talvxml
