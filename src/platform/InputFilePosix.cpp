// Reading a regular file on POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "InputFile.h"
#include "SystemError.h"

InputFile::~InputFile() {
    if (fd_ >= 0) close(fd_);
}

InputFile::Opened InputFile::Open(const char* path, std::error_code& error) {
    return OpenAt(AT_FDCWD, path, error);
}

InputFile::Opened InputFile::OpenAt(int folder, const char* name, std::error_code& error) {
    // Opened without blocking and kept only when it is a regular file: a FIFO or device put in
    // its place after the listing is never waited on.
    int fd;
    do {
        fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = talvxml::sys::LastError();
        return Opened::kCannotOpen;
    }
    return Keep(fd, error);
}

InputFile::Opened InputFile::Keep(int fd, std::error_code& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = talvxml::sys::LastError();
        close(fd);
        return Opened::kCannotInspect;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return Opened::kNotRegular;
    }
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return Opened::kRegularFile;
}

std::int64_t InputFile::Read(char* data, std::size_t size, std::error_code& error) {
    for (;;) {
        const ssize_t got = read(fd_, data, size);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        error = talvxml::sys::LastError();
        return -1;
    }
}
