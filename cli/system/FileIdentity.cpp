// What a path names, on POSIX: stat's device and inode.
#include "system/FileIdentity.h"

#include <sys/stat.h>

namespace talvxml::cli {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_nlink)};
}

} // namespace talvxml::cli
