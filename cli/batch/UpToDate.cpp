// --update: nanosecond modification times of the folder, its files and the document.
#include "batch/UpToDate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace talvxml::cli {

namespace {

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// `time` moved on by kRenameSkew.
timespec Skewed(timespec time) {
    time.tv_nsec += static_cast<long>(kRenameSkew.count());
    time.tv_sec += time.tv_nsec / 1000000000L;
    time.tv_nsec %= 1000000000L;
    return time;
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

    // A link named `input` counts with its own time: a new link names another folder.
    struct stat self {};
    if (lstat(input.c_str(), &self) != 0 || (S_ISLNK(self.st_mode) && !older(self))) return false;
    struct stat folder {};
    if (stat(input.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
    // Converted into itself, the folder changed when the document was renamed into it, after
    // its stamp: what counts is that nothing changed the folder after that rename (the
    // document's last change).
    struct stat documentFolder {};
    const std::string::size_type slash = document.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "." : document.substr(0, slash);
    const bool intoItself = stat(parent.empty() ? "/" : parent.c_str(), &documentFolder) == 0 &&
                            documentFolder.st_dev == folder.st_dev &&
                            documentFolder.st_ino == folder.st_ino;
    if (intoItself ? Later(folder.st_mtim, Skewed(doc.st_ctim)) : !older(folder)) return false;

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
