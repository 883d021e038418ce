// The report's and failed list's system calls on POSIX: fdatasync, fstat, mkostemp with the
// report's mode.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/RecordFiles.h"

namespace talvxml::cli {

std::error_code FlushRecordFile(int fd) {
    // A pipe, a FIFO, a terminal or a socket holds nothing to flush (EINVAL), nor does a file
    // system that keeps nothing (EROFS): what was written has been written.
    if (fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS) return {};
    return sys::LastError();
}

bool IsRegularRecordFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

namespace records {

sys::File DuplicateOf(int fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return copy >= 0 ? sys::File::Adopt(copy) : sys::File();
}

int MakeFileBeside(const std::string& path, int fd, std::string& temporary) {
    struct stat open {};
    if (fstat(fd, &open) != 0) return -1;
    temporary = path + ".XXXXXX";
    const int made = mkostemp(temporary.data(), O_CLOEXEC);
    // With the report's own mode, as the report it replaces.
    if (made >= 0 && fchmod(made, open.st_mode & 07777) != 0) {
        close(made);
        RemoveRecordFile(temporary);
        return -1;
    }
    return made;
}

void CloseBeforeReplacing(int&) {} // rename replaces a file that is open

} // namespace records

} // namespace talvxml::cli
