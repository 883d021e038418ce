// Directory listing on POSIX readdir, regular files only, in byte order of the names.
#include "OXEListDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "ListingOrder.h"
#include "OXEStatus.h"

namespace {

// True when the entry (or what a link names) is a regular file.
bool IsRegularFile(int dirFd, const dirent& entry) {
#ifdef _DIRENT_HAVE_D_TYPE
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
#endif
    struct stat info {};
    if (fstatat(dirFd, entry.d_name, &info, 0) != 0) return false; // broken link or gone
    return S_ISREG(info.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

} // namespace

long OXEListDirectory(const OXEUnicodeString& folder, OXEListValOXEUnicodeString& entries) {
    const std::string path = folder.ConvertToChar();
    // An empty folder name is no folder: listing "." for it would not match the paths that the
    // caller joins from it ("" + "/" + name names the root folder).
    if (path.empty()) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, ENOENT);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, errno);
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        const int err = errno;
        close(fd);
        return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, err);
    }

    // The names go straight into the list's own storage: a name of up to 23 bytes needs no
    // memory of its own, so a folder of a million entries costs little more than its names.
    std::vector<OXEUnicodeString> names;
    // A large folder: room for more entries than it can hold, taken from the size of the folder
    // itself (at least 16 bytes an entry on the usual file systems), so that the list never
    // moves while it grows. Room that no entry uses is never touched and costs no memory.
    struct stat folderInfo {};
    if (fstat(dirfd(dir.get()), &folderInfo) == 0 && folderInfo.st_size > (64 << 10)) {
        names.reserve(
            static_cast<std::size_t>(std::min<off_t>(folderInfo.st_size / 16, off_t{1} << 24)));
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (IsRegularFile(dirfd(dir.get()), *entry)) names.emplace_back(name.data(), name.size());
    }
    dir.reset();

    talvxml::detail::HandOverInByteOrder(names, entries);
    return OXE_OK;
}
