// Listing a folder without allocating (getdents64), its folder lock (flock), and unlinking the
// temporary documents in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <talvxml/Conversion.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "system/FolderEntries.h"
#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

namespace {

#ifdef SYS_getdents64
// Whether this process holds the file `file` open: one of its descriptors names it.
bool HeldOpen(const struct stat& file) {
    const int fds = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fds < 0) return false;
    alignas(8) static char buffer[4096];
    bool held = false;
    ForEachEntry(fds, buffer, [&](const char* name) {
        struct stat open {};
        if (held || name[0] < '0' || name[0] > '9') return;
        held = fstatat(fds, name, &open, 0) == 0 && open.st_dev == file.st_dev &&
               open.st_ino == file.st_ino;
    });
    close(fds);
    return held;
}
#endif

#ifdef __linux__
// Reads a number in `base` from `text` at `at`, moving `at` past it; false when none is there.
bool ReadNumber(const char* text, std::size_t end, std::size_t& at, unsigned base,
                unsigned long long& number) {
    const std::size_t start = at;
    number = 0;
    for (; at < end; ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        number = number * base + digit;
    }
    return at > start;
}

// Whether the line `line` of /proc/locks ("2: FLOCK  ADVISORY  READ 1234 fe:00:5678 0 EOF")
// is a lock on `file` that a process other than this one holds (an open file description's lock
// names no process: -1, another's as far as this one can tell).
bool OthersLockLine(const char* line, std::size_t size, const struct stat& file, long self) {
    // The fields are separated by blanks; the file is the one of the form MAJOR:MINOR:INODE, and
    // the holder's process the field before it.
    long holder = 0;
    bool negative = false;
    for (std::size_t at = 0; at < size;) {
        while (at < size && line[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < size && line[at] != ' ') ++at;
        std::size_t in = start;
        unsigned long long major = 0, minor = 0, inode = 0;
        if (ReadNumber(line, at, in, 16, major) && in < at && line[in] == ':' &&
            ReadNumber(line, at, ++in, 16, minor) && in < at && line[in] == ':' &&
            ReadNumber(line, at, ++in, 10, inode) && in == at) {
            return major == major(file.st_dev) && minor == minor(file.st_dev) &&
                   inode == file.st_ino && (negative || holder != self);
        }
        in = start;
        negative = in < at && line[in] == '-';
        unsigned long long number = 0;
        holder = ReadNumber(line, at, in += negative ? 1 : 0, 10, number) && in == at
                     ? static_cast<long>(number)
                     : 0;
    }
    return false;
}

// Whether a process other than this one holds a lock on `file` (a folder that another writer
// holds, as its document waits there). Reads /proc/locks into a buffer of its own; where it cannot
// be read, true: another may hold it.
bool OthersLock(const struct stat& file) {
    const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    static char buffer[65536];
    const long self = static_cast<long>(getpid());
    bool others = false;
    std::size_t kept = 0; // the start of a line that the last read cut
    for (;;) {
        const ssize_t got = read(fd, buffer + kept, sizeof buffer - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t end = kept + static_cast<std::size_t>(got);
        std::size_t line = 0;
        for (std::size_t at = 0; at < end; ++at) {
            if (buffer[at] != '\n') continue;
            others = others || OthersLockLine(buffer + line, at - line, file, self);
            line = at + 1;
        }
        kept = end - line;
        if (kept == sizeof buffer) kept = 0; // a line longer than the buffer: no lock's
        std::memmove(buffer, buffer + line, kept);
    }
    close(fd);
    return others;
}
#endif

// The folder `folder` open for listing, with its exclusive lock taken without waiting; -1 when
// it cannot be opened or another holds its lock (or the file system keeps no such locks: the
// folder is then left alone, as its writers cannot be told).
int OpenExclusively(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool RemoveStaleTemporaryDocuments(const char* folder) noexcept {
#ifdef SYS_getdents64
    const int fd = OpenExclusively(folder);
    if (fd < 0) return false;
    alignas(8) char buffer[8192];
    bool document = false;
    ForEachEntry(fd, buffer, [fd, &document](const char* name, unsigned char type) {
        if (IsTemporaryDocumentName(name)) {
            unlinkat(fd, name, 0);
        } else if (std::strcmp(name, kDocumentName) == 0) {
            document = type == DT_REG || type == DT_LNK;
        }
    });
    close(fd); // gives the lock back
    return document;
#else
    (void)folder; // no allocation-free way to list a folder here: the files stay
    return false;
#endif
}

void RemoveUnusedEmptyFolder(const char* folder) noexcept {
    const int fd = OpenExclusively(folder);
    if (fd < 0) return;
    (void)rmdir(folder); // only while it is empty: what another process put there stays
    close(fd);
}

void RemoveOwnTemporaryDocuments(const char* folder) noexcept {
#if defined(SYS_getdents64) && defined(__linux__)
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Where no other writer holds the folder, every temporary document in it is this process's
    // own (one named in the instant before its writer was held) or a killed run's; where another
    // does, only those this process holds open are known to be its own.
    struct stat self {};
    const bool others = fstat(fd, &self) != 0 || OthersLock(self);
    alignas(8) static char buffer[8192];
    ForEachEntry(fd, buffer, [fd, others](const char* name) {
        struct stat file {};
        if (!IsTemporaryDocumentName(name)) return;
        if (fstatat(fd, name, &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode)) return;
        if (!others || HeldOpen(file)) unlinkat(fd, name, 0);
    });
    close(fd);
#else
    (void)folder;
#endif
}

} // namespace talvxml::cli
