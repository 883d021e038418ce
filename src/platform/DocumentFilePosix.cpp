// The document's temporary file and its atomic move into place, on POSIX calls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "DocumentFile.h"
#include "DocumentFileNames.h"
#include "OXEStatus.h"
#include "PlatformFaults.h"

using talvxml::detail::FolderOf;
using talvxml::detail::TemporaryName;

namespace {

// `fd`, or when it is a standard stream's descriptor (the host closed stdin, stdout or stderr)
// a copy above them, `fd` closed: whatever is meant for a standard stream, a progress line or a
// trace line, never lands in the document. -1 with errno when no copy can be made.
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int err = errno;
    close(fd);
    errno = err;
    return above;
}

// The path through which the file open as `fd` can be given a name.
std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new file in the open folder `folder` that has no name (O_TMPFILE), so that a process that
// dies while it writes leaves nothing behind; -1 where the system or the file system makes none,
// or where it could not be given a name later (no /proc). Any other reason it cannot be made,
// the named file's creation reports.
int CreateUnnamed(int folder) {
#ifdef O_TMPFILE
    if (talvxml::faults::UnnamedFilesUnavailable()) return -1;
    // Whether an open file can be named through /proc: looked at once, as it does not change
    // while the process runs.
    static const bool namedThroughProc = access("/proc/self/fd", F_OK) == 0;
    if (!namedThroughProc) return -1;
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) fd = AboveStandardStreams(fd);
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

// Takes the shared lock of the open folder `folder`. Returns 0 (also where the file system keeps
// no such locks: the document is then written without), or EWOULDBLOCK when another holds the
// exclusive lock for longer than the wait (faults::kFolderLockWaitMilliseconds): a writer that
// removes a killed run's temporary documents holds it only for one listing of the folder.
int LockShared(int folder, bool& locked) {
    const int wait = talvxml::faults::FolderLockWait();
    for (int waited = 0;; ++waited) {
        if (flock(folder, LOCK_SH | LOCK_NB) == 0) {
            locked = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return 0;
        if (waited >= wait) return EWOULDBLOCK;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// The last element of `path` (after its folder, see FolderOf).
std::string NameIn(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What Create has made so far, until the document holds it: the folder's descriptor (and with
// it the folder's shared lock) and the file's descriptor are closed, and a file made under a name
// is removed, also when an allocation throws (no memory left) before the document owns them; a
// lock left held would keep the folder from being removed, and from its next batch's clean-up.
class Unowned {
public:
    explicit Unowned(int folder) : folder_(folder) {}
    Unowned(const Unowned&) = delete;
    Unowned& operator=(const Unowned&) = delete;
    ~Unowned() {
        if (file_ >= 0) close(file_);
        if (named_) unlinkat(folder_, name_, 0);
        if (folder_ >= 0) close(folder_);
    }
    // The file `fd` (-1: none open), made under `name` (nullptr: unnamed; the text outlives this).
    void File(int fd, const char* name) {
        file_ = fd;
        named_ = name != nullptr;
        name_ = name;
    }
    // The document owns them now.
    void Release() {
        folder_ = -1;
        file_ = -1;
        named_ = false;
    }

private:
    int folder_;
    int file_ = -1;
    bool named_ = false;
    const char* name_ = nullptr;
};

} // namespace

long DocumentFile::Create(const std::string& finalPath, std::unique_ptr<DocumentFile>& file) {
    const std::string folderPath = FolderOf(finalPath);
    NativeFolder folder;
    folder.final = NameIn(finalPath);
    folder.fd = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd >= 0) folder.fd = AboveStandardStreams(folder.fd);
    if (folder.fd < 0) {
        return OXEFail(OXE_E_CREATE_DOCUMENT, "cannot create document in folder", folderPath,
                       errno);
    }
    // From here on `folder` closes with the document, or when none is made; `name` outlives
    // `made`, which removes a file of that name that the document does not own.
    std::string temp;
    std::string name;
    Unowned made(folder.fd);
    const auto fail = [&folderPath](int err) {
        return OXEFail(OXE_E_CREATE_DOCUMENT, "cannot create document in folder", folderPath, err);
    };
    if (LockShared(folder.fd, folder.locked) != 0) {
        const long status = fail(EWOULDBLOCK);
        OXESetLastErrorText(OXEGetLastErrorText() +
                            " (another process holds the folder's lock to remove temporary "
                            "documents)");
        return status;
    }
    const int unnamed = CreateUnnamed(folder.fd);
    if (unnamed >= 0) {
        made.File(unnamed, nullptr);
        file.reset(new DocumentFile(finalPath, std::string(), unnamed, std::move(folder)));
        made.Release();
        return OXE_OK;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(finalPath);
        name = NameIn(temp);
        int fd = openat(folder.fd, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            made.File(-1, name.c_str());
            fd = AboveStandardStreams(fd);
            if (fd < 0) return fail(errno);
            made.File(fd, name.c_str());
            folder.temporary = name;
            file.reset(new DocumentFile(finalPath, std::move(temp), fd, std::move(folder)));
            made.Release();
            return OXE_OK;
        }
        if (errno != EEXIST) return fail(errno);
    }
    return fail(EEXIST);
}

DocumentFile::~DocumentFile() {
    Discard();
    if (folder_.fd >= 0) close(folder_.fd);
}

std::string DocumentFile::Folder() const {
    return FolderOf(finalPath_);
}

void DocumentFile::Unlock() {
    if (!folder_.locked) return;
    folder_.locked = false;
    flock(folder_.fd, LOCK_UN);
}

void DocumentFile::Discard() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (renamed_ || discarded_) return;
    // Once only: the name may belong to another writer's file afterwards. An unnamed file is
    // gone with its descriptor.
    discarded_ = true;
    if (!folder_.temporary.empty()) unlinkat(folder_.fd, folder_.temporary.c_str(), 0);
    Unlock();
}

long DocumentFile::GiveName() {
    if (!tempPath_.empty()) return OXE_OK;
    const std::string self = ProcPath(fd_);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        std::string temp = TemporaryName(finalPath_);
        std::string name = NameIn(temp);
        // Never through a name that is taken: linkat does not follow a link at `temp`.
        if (linkat(AT_FDCWD, self.c_str(), folder_.fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = std::move(temp);
            folder_.temporary = std::move(name);
            return OXE_OK;
        }
        err = errno;
    }
    return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot name document", finalPath_, err);
}

long DocumentFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0) return OXE_E_WRITE_DOCUMENT;
    while (size > 0) {
        const ssize_t written = write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return OXEFail(OXE_E_WRITE_DOCUMENT, "cannot write document", finalPath_, errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        written_ += static_cast<std::uint64_t>(written);
    }
#ifdef __linux__
    // A large document goes to disk while the rest of it is made: start the write-out of each
    // finished stretch now, so that the flush in Commit has little left to wait for. Only a
    // hint; Commit's fsync is what makes the document durable.
    if (written_ - writeOutStart_ >= kWriteOutStretch) {
        sync_file_range(fd_, static_cast<off_t>(writeOutStart_),
                        static_cast<off_t>(written_ - writeOutStart_), SYNC_FILE_RANGE_WRITE);
        writeOutStart_ = written_;
    }
#endif
    return OXE_OK;
}

long DocumentFile::Commit() {
    if (renamed_) return OXE_OK;
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    long status = OXE_OK;
    if (fd_ < 0) {
        status = Flush(); // closed before: flushed through its name
    } else if (fsync(fd_) != 0) {
        status = OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_, errno);
    }
    if (status < 0) {
        Discard();
        return status;
    }
    status = Rename();
    if (status < 0) return status;
    // Make the rename itself durable; the document is complete either way.
    FlushOwnFolder();
    return OXE_OK;
}

long DocumentFile::Close() {
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    if (fd_ < 0) return OXE_OK;
    // Closed without a name, the file would be gone.
    if (const long named = GiveName(); named < 0) {
        Discard();
        return named;
    }
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        const int err = errno;
        Discard();
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot close document", finalPath_, err);
    }
    return OXE_OK;
}

long DocumentFile::Flush() {
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    const bool open = fd_ >= 0;
    const std::string& name = renamed_ ? folder_.final : folder_.temporary;
    const int fd = open ? fd_ : openat(folder_.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_, errno);
    const int result = fdatasync(fd);
    const int err = errno;
    if (!open) close(fd);
    if (result != 0)
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_, err);
    return OXE_OK;
}

long DocumentFile::Rename() {
    if (renamed_) return OXE_OK;
    const long status = Close();
    if (status < 0) return status;
    if (renameat(folder_.fd, folder_.temporary.c_str(), folder_.fd, folder_.final.c_str()) != 0) {
        const int err = errno;
        Discard();
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot move document into place", finalPath_, err);
    }
    renamed_ = true;
    Unlock();
    return OXE_OK;
}

long DocumentFile::RenameKeepingReplaced() {
    if (renamed_) return OXE_OK;
#ifdef RENAME_EXCHANGE
    // Whether the system exchanges names at all (ENOSYS: a kernel without renameat2), looked at
    // once; a file system that refuses it (EINVAL) is asked each time, as others may not.
    static std::atomic<bool> exchanges{true};
    if (exchanges.load(std::memory_order_relaxed)) {
        const long status = Close();
        if (status < 0) return status;
        if (renameat2(folder_.fd, folder_.temporary.c_str(), folder_.fd, folder_.final.c_str(),
                      RENAME_EXCHANGE) == 0) {
            // The earlier document now has the temporary name: the lock stays until it is gone.
            renamed_ = true;
            replaced_ = true;
            return OXE_OK;
        }
        if (errno == ENOSYS) exchanges.store(false, std::memory_order_relaxed);
        // ENOENT: nothing to exchange with (or the file is gone, which Rename says too);
        // EINVAL, ENOSYS, ENOTSUP: no exchange here. Any other failure is Rename's to report.
    }
#endif
    return Rename();
}

long DocumentFile::RemoveReplaced() {
    if (!replaced_) return OXE_OK;
    replaced_ = false;
    const int result = unlinkat(folder_.fd, folder_.temporary.c_str(), 0);
    const int err = errno;
    Unlock();
    if (result != 0 && err != ENOENT) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot remove the replaced document", tempPath_,
                       err);
    }
    return OXE_OK;
}

std::uint64_t DocumentFile::FileSystemId() {
    if (!fileSystemKnown_) {
        struct stat info {};
        fileSystemKnown_ = true;
        fileSystem_ = fstat(folder_.fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_dev) : 0;
    }
    return fileSystem_;
}

long DocumentFile::FlushOwnFolder() {
    const bool fails = talvxml::faults::FolderFlushFails();
    if (fails || fsync(folder_.fd) != 0) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush folder", Folder(), fails ? EIO : errno);
    }
    return OXE_OK;
}

long DocumentFile::FlushOwnFileSystem() {
#ifdef __linux__
    const bool fails = talvxml::faults::FolderFlushFails();
    if (fails || syncfs(folder_.fd) != 0) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", Folder(),
                       fails ? EIO : errno);
    }
#else
    sync();
#endif
    return OXE_OK;
}

long DocumentFile::FlushFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush folder", folder, errno);
    const bool fails = talvxml::faults::FolderFlushFails();
    const int result = fails ? -1 : fsync(dir);
    const int err = fails ? EIO : errno;
    close(dir);
    if (result != 0) return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush folder", folder, err);
    return OXE_OK;
}

long DocumentFile::FlushFileSystem(const std::string& path) {
#ifdef __linux__
    // Opened without reading it (O_PATH): a FIFO or a device is never waited on nor woken. A
    // folder or a regular file is then opened again through that very descriptor, as syncfs
    // needs a descriptor it can read; anything else is flushed through its folder, which lies
    // on the same file system.
    int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info {};
        const bool readable =
            fstat(fd, &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode));
        const int reopened = readable ? open(ProcPath(fd).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        const int err = errno;
        close(fd);
        fd = reopened;
        if (fd < 0 && readable) {
            return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", path, err);
        }
        if (!readable) fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", path, errno);
    const bool fails = talvxml::faults::FolderFlushFails();
    const int result = fails ? -1 : syncfs(fd);
    const int err = fails ? EIO : errno;
    close(fd);
    if (result != 0)
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", path, err);
#else
    (void)path;
    sync();
#endif
    return OXE_OK;
}
