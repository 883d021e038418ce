// The file-system seam's system calls on POSIX: open(2) and openat(2), fstat(2) and fstatat(2),
// readdir(3), mkdirat(2), unlinkat(2), renameat(2), read(2), write(2), fdatasync(2),
// utimensat(2).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "FileSystem.h"
#include "FileSystemNative.h"

namespace talvxml::sys {

// Turns the seam's path and folder-entry calls into POSIX calls on descriptors. Each call that
// takes a path or an entry name first reduces it to a starting descriptor and a name, so both
// forms share one helper for the real work. An entry name is checked beforehand and fails with
// EINVAL without reaching the system. Failures come back as an error made from errno, which has to
// be read before another call can change it. Opened descriptors pass into File or Folder, whose
// Close gives them up.
std::error_code LastError() {
    return ErrnoError(errno);
}

namespace {

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// The descriptor that a path relative to `folder` starts from, and the path itself.
struct At {
    // Borrowed, not owned: for an entry it is the Folder's own descriptor, so the Folder has to
    // stay open until the call is done.
    int folder;
    std::string name;
};

// AT_FDCWD makes the *at calls resolve a relative path from the current folder; an absolute path
// ignores it. The copy gives c_str() the terminating NUL that a string_view may lack.
At Whole(std::string_view path) {
    return {AT_FDCWD, std::string(path)};
}

// False (EINVAL) when `name` is no entry name.
bool InFolder(const Folder& folder, std::string_view name, At& at) {
    if (!IsEntryName(name)) return false;
    at = {Descriptor(folder.Native()), std::string(name)};
    return true;
}

// Only the spelling kept in the new Folder; the opening itself goes through the parent's
// descriptor. "/a" and "b" give "/a/b", "/" and "b" give "/b", and an empty folder path gives just
// "b".
std::string JoinedPath(const Folder& folder, std::string_view name) {
    std::string path = folder.Path();
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// Widened before the multiplication, so that a narrow time_t does not overflow. Times before 1970
// work too, as tv_nsec counts forward: -1 s and 500'000'000 ns give -500'000'000.
FileTime Nanoseconds(const timespec& time) {
    return static_cast<FileTime>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStatus StatusOf(const struct stat& info) {
    // A FIFO, socket or device matches none of the tests below and keeps the initial kind.
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileKind::kRegular;
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileKind::kFolder;
    } else if (S_ISLNK(info.st_mode)) {
        status.kind = FileKind::kLink;
    }
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.links = static_cast<std::uint64_t>(info.st_nlink);
    // Device and inode together name a file, whatever path led to it; the third number is needed
    // only for Windows' longer file ids.
    status.identity = {static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino), 0};
#ifdef __APPLE__
    status.modified = Nanoseconds(info.st_mtimespec);
    status.changed = Nanoseconds(info.st_ctimespec);
#else
    status.modified = Nanoseconds(info.st_mtim);
    status.changed = Nanoseconds(info.st_ctim);
#endif
    return status;
}

// open(2) or openat(2), interruptions waited out, without ever waiting for a FIFO's other end
// (O_NONBLOCK, cleared once it is open, so that reads and writes wait as usual). A folder is no
// file: EISDIR.
std::error_code OpenFile(const At& at, int flags, File& file) {
    int fd;
    do {
        // The mode counts only when O_CREAT makes a file, and the process's umask is taken from
        // it. With O_NONBLOCK, a FIFO opened for writing that has no reader fails with ENXIO
        // instead of waiting.
        fd = ::openat(at.folder, at.name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    File opened = File::Adopt(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return LastError();
    // Opening a folder with O_RDONLY succeeds on POSIX, so only this check turns it away.
    if (S_ISDIR(info.st_mode)) return ErrnoError(EISDIR);
    // The flags are read first so that clearing O_NONBLOCK leaves the others, such as the access
    // mode, as they are.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return LastError();
    // Handed over last: on every failure above the caller's `file` is left as it was.
    file = std::move(opened);
    return {};
}

// O_NOFOLLOW concerns the last name alone; links earlier in the path are still followed.
std::error_code OpenForReadingAt(const At& at, File& file, const ReadOptions& options) {
    return OpenFile(at, O_RDONLY | (options.followLinks ? 0 : O_NOFOLLOW), file);
}

std::error_code OpenForWritingAt(const At& at, File& file, const WriteOptions& options) {
    int flags = O_WRONLY;
    switch (options.creation) {
    // With O_EXCL any existing entry makes the call fail with EEXIST, even a dangling link,
    // whatever followLinks says.
    case Creation::kNew: flags |= O_CREAT | O_EXCL; break;
    case Creation::kExisting: break;
    case Creation::kOpenOrCreate: flags |= O_CREAT; break;
    case Creation::kTruncate: flags |= O_CREAT | O_TRUNC; break;
    }
    if (!options.followLinks) flags |= O_NOFOLLOW;
    return OpenFile(at, flags, file);
}

std::error_code OpenFolderAt(const At& at, std::string path, Folder& folder, bool followLinks) {
    const int flags = O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int fd = ::openat(at.folder, at.name.c_str(), O_RDONLY | flags);
#ifdef O_PATH
    // A folder that may be entered but not read: enough to work in it by names.
    if (fd < 0 && errno == EACCES) fd = ::openat(at.folder, at.name.c_str(), O_PATH | flags);
#endif
    if (fd < 0 && errno == ENOTDIR && !followLinks) {
        // A link (to a folder or not) is refused as O_NOFOLLOW refuses one, not as no folder.
        struct stat info {};
        // fstatat may itself change errno, so both branches set it again before LastError reads
        // it.
        if (::fstatat(at.folder, at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode)) {
            errno = ELOOP;
        } else {
            errno = ENOTDIR;
        }
    }
    if (fd < 0) return LastError();
    // Set closes what `folder` held before. That happens only after a successful open, so a
    // failure leaves `folder` unchanged, and `folder` may be the very parent that `at` starts
    // from.
    FolderAccess::Set(folder, fd, std::move(path));
    return {};
}

std::error_code StatusAt(const At& at, FileStatus& status, bool followLinks) {
    struct stat info {};
    if (::fstatat(at.folder, at.name.c_str(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return LastError();
    }
    status = StatusOf(info);
    return {};
}

std::error_code StatusOfDescriptor(std::intptr_t handle, FileStatus& status) {
    struct stat info {};
    if (::fstat(Descriptor(handle), &info) != 0) return LastError();
    status = StatusOf(info);
    return {};
}

// closedir also closes the descriptor given to fdopendir, so nobody else may close that one once
// the stream exists.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Takes the kind from the directory entry where the system records it, and asks fstatat only when
// it does not. The caller passes `gone` as false and `error` empty; the returned kind means
// something only if both stay so.
FileKind KindOf(const dirent& entry, int folder, bool& gone, std::error_code& error) {
#ifdef _DIRENT_HAVE_D_TYPE
    switch (entry.d_type) {
    case DT_REG: return FileKind::kRegular;
    case DT_DIR: return FileKind::kFolder;
    case DT_LNK: return FileKind::kLink;
    case DT_UNKNOWN: break;
    default: return FileKind::kOther;
    }
#endif
    struct stat info {};
    if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // ENOENT means the entry was removed after readdir reported it, which is no failure of the
        // listing.
        gone = errno == ENOENT;
        if (!gone) error = LastError();
        return FileKind::kOther;
    }
    return StatusOf(info).kind;
}

// The umask is taken from 0777. An existing entry of that name, even a folder, is an error
// (EEXIST).
std::error_code MakeFolderAt(const At& at) {
    return ::mkdirat(at.folder, at.name.c_str(), 0777) == 0 ? std::error_code() : LastError();
}

// With flags 0 it removes a name that is not a folder; with AT_REMOVEDIR, only an empty folder. A
// link is removed itself, not what it points to.
std::error_code RemoveAt(const At& at, int flags) {
    return ::unlinkat(at.folder, at.name.c_str(), flags) == 0 ? std::error_code() : LastError();
}

// An existing target file is replaced in one step, so other processes see either the old or the
// new one. Between two file systems it fails with EXDEV.
std::error_code RenameAt(const At& from, const At& to) {
    return ::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) == 0
               ? std::error_code()
               : LastError();
}

} // namespace

File File::Adopt(std::intptr_t native) {
    File file;
    file.handle_ = native;
    return file;
}

// One successful read, which may bring fewer bytes than asked for. Success with `got` 0 for a
// nonzero `size` means the end of the file.
std::error_code File::Read(char* data, std::size_t size, std::size_t& got) {
    got = 0;
    for (;;) {
        const ssize_t n = ::read(Descriptor(handle_), data, size);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return LastError();
    }
}

// write may take only part of the bytes, so the rest is offered again until none is left. After an
// error, an unknown part may already be written.
std::error_code File::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(Descriptor(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return LastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code File::Flush() {
#if defined(__linux__)
    // fdatasync leaves out metadata not needed to read the data back, such as the modification
    // time.
    const int result = ::fdatasync(Descriptor(handle_));
#else
    const int result = ::fsync(Descriptor(handle_));
#endif
    return result == 0 ? std::error_code() : LastError();
}

std::error_code File::Close() {
    if (handle_ == kNone) return {};
    // The handle is given up before close can fail, so a second Close finds kNone and does
    // nothing.
    const int fd = Descriptor(std::exchange(handle_, kNone));
    // On Linux the descriptor is gone even when close reports EINTR: never closed twice.
    if (::close(fd) != 0 && errno != EINTR) return LastError();
    return {};
}

void Folder::Close() {
    if (handle_ != kNone) ::close(Descriptor(handle_));
    FolderAccess::Reset(*this);
}

std::error_code OpenForReading(std::string_view path, File& file, const ReadOptions& options) {
    return OpenForReadingAt(Whole(path), file, options);
}

std::error_code OpenForReading(const Folder& folder, std::string_view name, File& file,
                               const ReadOptions& options) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return OpenForReadingAt(at, file, options);
}

std::error_code OpenForWriting(std::string_view path, File& file, const WriteOptions& options) {
    return OpenForWritingAt(Whole(path), file, options);
}

std::error_code OpenForWriting(const Folder& folder, std::string_view name, File& file,
                               const WriteOptions& options) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return OpenForWritingAt(at, file, options);
}

std::error_code OpenStandardInput(File& file) {
    // The copy gets the lowest free number from 3 up, so it never takes the place of a standard
    // stream, and closing the File leaves descriptor 0 open. Both share one read position.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (fd < 0) return LastError();
    file = File::Adopt(fd);
    return {};
}

// The path is kept as it was given: a relative one is not made absolute.
std::error_code OpenFolder(std::string_view path, Folder& folder, bool followLinks) {
    return OpenFolderAt(Whole(path), std::string(path), folder, followLinks);
}

std::error_code OpenFolder(const Folder& parent, std::string_view name, Folder& folder,
                           bool followLinks) {
    At at;
    if (!InFolder(parent, name, at)) return ErrnoError(EINVAL);
    return OpenFolderAt(at, JoinedPath(parent, name), folder, followLinks);
}

std::error_code Status(std::string_view path, FileStatus& status, bool followLinks) {
    return StatusAt(Whole(path), status, followLinks);
}

std::error_code Status(const Folder& folder, std::string_view name, FileStatus& status,
                       bool followLinks) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return StatusAt(at, status, followLinks);
}

std::error_code Status(const File& file, FileStatus& status) {
    return StatusOfDescriptor(file.Native(), status);
}

std::error_code Status(const Folder& folder, FileStatus& status) {
    return StatusOfDescriptor(folder.Native(), status);
}

std::error_code ListFolder(std::string_view path, std::vector<FolderEntry>& entries) {
    Folder folder;
    if (const std::error_code error = OpenFolder(path, folder)) return error;
    return ListFolder(folder, entries);
}

std::error_code ListFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    // A descriptor of its own, which readdir reads from the start and closedir closes.
    const int fd = ::openat(Descriptor(folder.Native()), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        // Saved before close, which could overwrite errno.
        const std::error_code error = LastError();
        ::close(fd);
        return error;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return LastError();
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool gone = false;
        std::error_code error;
        const FileKind kind = KindOf(*entry, fd, gone, error);
        // Entries collected so far stay in `entries`, unsorted, when the listing fails partway.
        if (error) return error;
        if (!gone) entries.push_back({std::string(name), kind});
    }
    // readdir's order is up to the file system; sorting by bytes makes it the same everywhere.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return {};
}

std::error_code MakeFolder(std::string_view path) {
    return MakeFolderAt(Whole(path));
}

std::error_code MakeFolder(const Folder& folder, std::string_view name) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return MakeFolderAt(at);
}

std::error_code RemoveFile(std::string_view path) {
    return RemoveAt(Whole(path), 0);
}

std::error_code RemoveFile(const Folder& folder, std::string_view name) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return RemoveAt(at, 0);
}

std::error_code RemoveFolder(std::string_view path) {
    return RemoveAt(Whole(path), AT_REMOVEDIR);
}

std::error_code RemoveFolder(const Folder& folder, std::string_view name) {
    At at;
    if (!InFolder(folder, name, at)) return ErrnoError(EINVAL);
    return RemoveAt(at, AT_REMOVEDIR);
}

std::error_code Rename(std::string_view from, std::string_view to) {
    return RenameAt(Whole(from), Whole(to));
}

std::error_code Rename(const Folder& fromFolder, std::string_view from, const Folder& toFolder,
                       std::string_view to) {
    At source;
    At target;
    // Both names are checked before anything is renamed.
    if (!InFolder(fromFolder, from, source) || !InFolder(toFolder, to, target)) {
        return ErrnoError(EINVAL);
    }
    return RenameAt(source, target);
}

std::string EntryNameKey(std::string_view name) {
    return std::string(name); // POSIX names are bytes, each name its own
}

std::error_code SetModificationTime(std::string_view path, FileTime time) {
    // UTIME_OMIT leaves the access time alone. The time is split into seconds and the rest:
    // 1'500'000'000 gives 1 s and 500'000'000 ns.
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(time / 1'000'000'000), static_cast<long>(time % 1'000'000'000)}};
    return ::utimensat(AT_FDCWD, std::string(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0
               ? std::error_code()
               : LastError();
}

namespace native {

std::string LexicalForm(std::string_view path) {
    return std::string(path);
}

// For "/a//b/" the three loops cut first to "/a//b", then to "/a//", then to "/a". Stopping at end
// 1 keeps the root's own slash, so "/b" gives "/".
std::string ParentOf(std::string_view path) {
    // The last name and the separators before it go; "/" has no parent, nor has "name".
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    while (end > 0 && path[end - 1] != '/') --end;
    if (end == 0) return {};
    while (end > 1 && path[end - 1] == '/') --end;
    const std::string_view parent = path.substr(0, end);
    // The root comes out as itself; returning "" instead lets a walk from parent to parent end.
    return parent == path ? std::string() : std::string(parent);
}

} // namespace native

} // namespace talvxml::sys
