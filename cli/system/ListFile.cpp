// A list file on POSIX: opened with O_NONBLOCK, so that a FIFO without a writer is no wait.
#include "system/ListFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace talvxml::cli {

int OpenListFile(const std::string& path) {
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

long ReadListFile(int fd, char* into, std::size_t size) {
    return static_cast<long>(read(fd, into, size));
}

int CloseListFile(int fd) {
    return close(fd);
}

} // namespace talvxml::cli
