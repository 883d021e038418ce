// Folders open as descriptors on POSIX: openat, fstatat, mkdirat, unlinkat, with O_NOFOLLOW and
// AT_SYMLINK_NOFOLLOW at the last element.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "system/OpenFolder.h"

namespace talvxml::cli {

namespace {

// The device and inode numbers together tell one file from every other on the running system; the
// link count is carried along with them.
FileIdentity IdentityOfStat(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::uint64_t>(info.st_nlink)};
}

// A link shows up here only when the mode comes from a call that does not follow links, as in
// Look; a mode taken from an open descriptor describes what was opened.
EntryKind KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::kFolder;
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISLNK(mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

// The names of `path` ("" and "." between slashes dropped, but a last "." kept as ".").
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) names.push_back(path.substr(at, end - at));
        // Steps over the slash; after the last name this passes the end of the path and stops the
        // loop. Two slashes in a row give an empty stretch, which the test above drops.
        at = end + 1;
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // For "a/./b" the names are "a", ".", "b" and the kept ones "a", "b".
        if (names[i] != "." || i + 1 == names.size()) kept.push_back(names[i]);
    }
    // An empty path or one of slashes alone leaves no name; the "." put here means Locate can rely
    // on a last element being there.
    if (kept.empty()) kept.emplace_back(".");
    return kept;
}

} // namespace

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) close(fd_);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before it is overwritten, or it would leak; the
        // self-assignment test keeps a folder from closing its own.
        if (fd_ >= 0) close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::optional<OpenFolder> OpenFolder::Open(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    OpenFolder folder;
    // From here the object owns the descriptor and closes it when destroyed.
    folder.fd_ = fd;
    folder.path_ = path;
    return folder;
}

std::optional<Located> OpenFolder::Locate(const std::string& path, std::string& error) {
    const std::vector<std::string> names = NamesOf(path);
    const bool absolute = !path.empty() && path.front() == '/';
    std::optional<OpenFolder> at = Open(absolute ? "/" : ".", error);
    if (!at) return std::nullopt;
    std::string reached = absolute ? "/" : "";
    Located located;
    // Walks one descriptor at a time and stops before the last name, which is looked at but never
    // opened.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const int fd = openat(at->fd_, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // For "a/b/c" where "a" exists and "b" does not, the walk stops at i = 1: `missing` is
            // "b", the last element is "c" and the parent stays "a".
            located.missing.assign(names.begin() + static_cast<std::ptrdiff_t>(i), names.end() - 1);
            break;
        }
        if (fd < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        reached += (reached.empty() || reached.back() == '/' ? "" : "/") + names[i];
        // Closed only now, since the openat above resolved the name against it.
        close(at->fd_);
        at->fd_ = fd;
        at->path_ = reached;
    }
    located.name = names.back();
    // With folders missing, the entry keeps its default, kMissing. The look must come before `at`
    // is moved into `parent`.
    if (located.missing.empty()) located.entry = at->Look(located.name);
    located.parent = std::move(*at);
    return located;
}

FileIdentity OpenFolder::Identity() const {
    struct stat info {};
    if (fstat(fd_, &info) != 0) return {};
    return IdentityOfStat(info);
}

std::vector<FileIdentity> OpenFolder::IdentitiesUpToRoot() const {
    std::vector<FileIdentity> identities;
    // A duplicate, so that the loop can close each descriptor it leaves without touching the
    // folder's own.
    int fd = dup(fd_);
    // At most as deep as a path can be; the root is its own parent.
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        struct stat info {};
        if (fstat(fd, &info) != 0) break;
        const FileIdentity identity = IdentityOfStat(info);
        // In the root, ".." leads back to the root, so the same identity twice in a row marks the
        // top and is listed once.
        if (!identities.empty() && identities.back() == identity) break;
        identities.push_back(identity);
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = parent;
    }
    // Still open when the loop ended at the root, on a failed fstat or at the depth limit.
    if (fd >= 0) close(fd);
    return identities;
}

EntryInfo OpenFolder::Look(const std::string& name) const {
    EntryInfo entry;
    struct stat info {};
    if (fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return entry;
    entry.kind = KindOf(info.st_mode);
    entry.identity = IdentityOfStat(info);
    if (entry.kind == EntryKind::kLink) {
        char target[4096];
        const ssize_t got = readlinkat(fd_, name.c_str(), target, sizeof target);
        // readlinkat writes no terminating null, so the length it returned sets the end of the
        // text.
        if (got > 0) entry.target.assign(target, static_cast<std::size_t>(got));
    }
    return entry;
}

bool OpenFolder::MakeFolder(const std::string& name, std::string& error) const {
    if (mkdirat(fd_, name.c_str(), 0777) == 0) return true;
    // Saved at once, because the Look below can change errno.
    const int err = errno;
    // `error` is left untouched here, which tells a folder already there from a failure. A link to
    // a folder is kLink, so it counts as a failure.
    if (err == EEXIST && Look(name).kind == EntryKind::kFolder) return false;
    error = std::strerror(err);
    return false;
}

std::optional<OpenFolder> OpenFolder::OpenSub(const std::string& name, std::string& error) const {
    const int fd = openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    OpenFolder folder;
    folder.fd_ = fd;
    // A slash is added only where needed: "out" and "a" give "out/a", "/" and "a" give "/a".
    folder.path_ = path_ + (path_.empty() || path_.back() == '/' ? "" : "/") + name;
    return folder;
}

bool OpenFolder::RemoveFile(const std::string& name) const {
    return unlinkat(fd_, name.c_str(), 0) == 0;
}

bool OpenFolder::RemoveFolder(const std::string& name) const {
    return unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

int OpenFolder::CreateNewFile(const std::string& name) const {
    // O_EXCL makes the check and the creation one step, so a file that appears in between is not
    // opened.
    return openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int OpenFolder::OpenExisting(const std::string& name) const {
    // Without waiting: a FIFO without a reader fails with ENXIO at once, a device is not held.
    return openat(fd_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int EmptyFile(int fd) {
    if (ftruncate(fd, 0) != 0) return -1;
    // ftruncate leaves the offset where it was; a write from there would put a gap of zero bytes
    // at the start.
    return lseek(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

void CloseFile(int fd) {
    if (fd >= 0) close(fd);
}

int OwnDescriptorNamed(const std::string& path) {
    static constexpr const char* kStreams[] = {"/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 2; ++fd) {
        // Index 0 is standard output, descriptor 1; index 1 is standard error, descriptor 2.
        if (path == kStreams[fd]) return fd + 1;
    }
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length) continue;
        int fd = 0;
        for (std::size_t i = length; i < path.size(); ++i) {
            // The bound is tested before each multiplication, so the number cannot overflow an
            // int. "/dev/fd/63" goes 0, 6, 63.
            if (path[i] < '0' || path[i] > '9' || fd > 1000000) return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

int CopyDescriptor(int fd) {
    // The lowest number allowed is 3, so the copy never lands on a standard stream that happens to
    // be closed.
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

std::optional<DescriptorPlace> PlaceOfDescriptor(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    // Only an absolute path the kernel still knows ("... (deleted)" names no file).
    if (length <= 1 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/') {
        return std::nullopt;
    }
    const std::string path(target, static_cast<std::size_t>(length));
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat file {};
    // Holds the status of `fd` itself for the comparison, then is overwritten with the folder's by
    // the last call in the condition.
    struct stat parent {};
    // The path is the file's only if it names the very file open on `fd` now.
    if (stat(path.c_str(), &file) != 0 || fstat(fd, &parent) != 0 || file.st_dev != parent.st_dev ||
        file.st_ino != parent.st_ino || stat(folder.c_str(), &parent) != 0) {
        return std::nullopt;
    }
    DescriptorPlace place;
    place.folder = {static_cast<std::uint64_t>(parent.st_dev),
                    static_cast<std::uint64_t>(parent.st_ino),
                    static_cast<std::uint64_t>(parent.st_nlink)};
    place.name = path.substr(slash + 1);
    return place;
}

EntryInfo DescribeDescriptor(int fd) {
    EntryInfo entry;
    struct stat info {};
    if (fstat(fd, &info) != 0) return entry;
    entry.kind = KindOf(info.st_mode);
    entry.identity = IdentityOfStat(info);
    return entry;
}

bool DescriptorWritable(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // The access mode is a field of values, not separate bits, so it is masked and compared whole.
    return flags >= 0 && ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

void WaitOnWrites(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // Only O_NONBLOCK is cleared; the other flags are written back as read, since F_SETFL replaces
    // the set.
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace talvxml::cli
