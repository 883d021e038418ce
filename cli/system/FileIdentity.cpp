// What a path names, by the file-system seam's status of it (stat on POSIX; on Windows the
// volume's serial number and the file ID from a handle opened for its attributes only).
#include "system/FileIdentity.h"

#include "platform/FileSystem.h"

namespace talvxml::cli {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    sys::FileStatus status;
    // A file system that gives files no number says nothing of which file it is.
    if (sys::Status(path, status) || !status.identity.IsKnown()) return std::nullopt;
    return FileIdentity{status.identity.device, status.identity.file, status.links,
                        status.identity.fileHigh};
}

} // namespace talvxml::cli
