// --update: nanosecond modification times of the folder, its files and the document.
#include "batch/UpToDate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace talvxml::cli {

namespace {

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Whether the file `path` begins as a document does, with an XML declaration: an empty file or
// one of other text is no document, whatever its time.
bool BeginsAsXml(const std::string& path) {
    constexpr std::string_view kStart = "<?xml ";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char start[kStart.size()];
    const ssize_t got = read(fd, start, sizeof start);
    close(fd);
    return got == static_cast<ssize_t>(sizeof start) &&
           std::string_view(start, sizeof start) == kStart;
}

} // namespace

bool DocumentIsUpToDate(const std::string& input, const std::string& document) {
    struct stat doc {};
    if (stat(document.c_str(), &doc) != 0 || !S_ISREG(doc.st_mode)) return false;
    if (!BeginsAsXml(document)) return false;
    const timespec made = doc.st_mtim;
    // Older than the document: not changed since it was made.
    const auto older = [&](const struct stat& info) { return Later(made, info.st_mtim); };

    struct stat self {};
    if (lstat(input.c_str(), &self) != 0 || !older(self)) return false;
    struct stat folder {};
    if (stat(input.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !older(folder))
        return false;

    const int fd = open(input.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) return errno == 0;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat link {};
        if (fstatat(dirfd(dir.get()), entry->d_name, &link, AT_SYMLINK_NOFOLLOW) != 0) return false;
        struct stat file = link;
        if (S_ISLNK(link.st_mode)) {
            // A new link changes what is read, so its own time counts; a broken one is no
            // file of the component.
            if (!older(link)) return false;
            if (fstatat(dirfd(dir.get()), entry->d_name, &file, 0) != 0) continue;
        }
        if (!S_ISREG(file.st_mode)) continue; // folders and devices are not read
        if (file.st_dev == doc.st_dev && file.st_ino == doc.st_ino) continue;
        if (!older(file)) return false;
    }
}

} // namespace talvxml::cli
