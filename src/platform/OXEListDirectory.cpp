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

    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (IsRegularFile(dirfd(dir.get()), *entry)) names.emplace_back(name);
    }
    dir.reset();

    std::sort(names.begin(), names.end()); // std::string compares as unsigned bytes
    entries.Reserve(names.size());
    for (std::string& name : names) {
        entries.Append(OXEUnicodeString(std::move(name)));
        std::string().swap(name); // give the moved-from storage back at once
    }
    return OXE_OK;
}
