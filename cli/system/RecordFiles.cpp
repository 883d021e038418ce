// The report's and failed list's system calls on POSIX.
#include "system/RecordFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace talvxml::cli {

int FlushRecordFile(int fd) {
    // A pipe, a FIFO, a terminal or a socket holds nothing to flush (EINVAL), nor does a file
    // system that keeps nothing (EROFS): what was written has been written.
    if (fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

bool IsRegularRecordFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

int MakeRecordFileBeside(const std::string& path, int fd, std::string& temporary) {
    struct stat open {
    }, named{};
    if (fstat(fd, &open) != 0 || lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_nlink != 1 || named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        return -1;
    }
    temporary = path + ".XXXXXX";
    const int made = mkostemp(temporary.data(), O_CLOEXEC);
    if (made >= 0 && fchmod(made, open.st_mode & 07777) != 0) {
        close(made);
        unlink(temporary.c_str());
        return -1;
    }
    return made;
}

int ReplaceRecordFile(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return 0;
    const int error = errno;
    unlink(temporary.c_str());
    return error;
}

} // namespace talvxml::cli
