// The system calls of reading a batch's list file. ListFile.cpp on POSIX, ListFileWin32.cpp on
// Windows.
#pragma once

#include <cstddef>
#include <string>

namespace talvxml::cli {

// Opens `path` (UTF-8) for reading, without waiting for a writer when it is a FIFO (its reads
// then wait, see WaitToRead), not inherited by child processes. The descriptor, or -1 with errno.
int OpenListFile(const std::string& path);
// Up to `size` bytes from `fd`: how many, 0 at the end, or -1 with errno (EAGAIN: nothing yet).
long ReadListFile(int fd, char* into, std::size_t size);
// Closes a descriptor of OpenListFile. Returns 0, or -1 with errno.
int CloseListFile(int fd);

} // namespace talvxml::cli
