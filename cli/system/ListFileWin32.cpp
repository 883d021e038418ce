// A list file on Windows: the C library's descriptors on a path in UTF-16.
#include <fcntl.h>
#include <io.h>

#include <climits>

#include "system/ListFile.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

int OpenListFile(const std::string& path) {
    return _wopen(PathFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long ReadListFile(int fd, char* into, std::size_t size) {
    return _read(fd, into, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

int CloseListFile(int fd) {
    return _close(fd);
}

} // namespace talvxml::cli
