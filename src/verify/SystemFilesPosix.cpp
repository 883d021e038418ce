// The checker's system calls on POSIX: open(2) with O_NONBLOCK, fstat(2), read(2), mkdtemp(3).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "SystemFiles.h"

namespace talvxml::verify {

namespace {
// A descriptor is kept as a wider integer that is -1 while nothing is open, and is narrowed back
// to int for each system call. A failing call has its errno turned into words at once, before
// another call can change it. Describe and Read don't test for an open file: without one they pass
// -1 on and fail with the system's reason.
int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}
} // namespace

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) ::close(Descriptor(handle_));
    // Forgetting the number makes a second Close, or the destructor after it, do nothing;
    // otherwise it could close a descriptor the system has since given out again.
    handle_ = kNoHandle;
}

bool ReadOnlyFile::Open(const std::string& path, std::string& error) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    handle_ = fd;
    return true;
}

bool ReadOnlyFile::Describe(bool& regular, std::uint64_t& size, std::string& error) const {
    struct stat status {};
    if (::fstat(Descriptor(handle_), &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    regular = S_ISREG(status.st_mode);
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

std::int64_t ReadOnlyFile::Read(char* into, std::size_t capacity, std::string& error) {
    for (;;) {
        const ssize_t got = ::read(Descriptor(handle_), into, capacity);
        if (got >= 0) return got;
        // A read that a signal interrupts with EINTR has delivered nothing, so the same buffer and
        // capacity are used again.
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return -1;
    }
}

std::string MakePrivateTemporaryFolder(const std::string& prefix, std::string& error) {
    std::error_code failure;
    std::string pattern =
        (std::filesystem::temp_directory_path(failure) / (prefix + "XXXXXX")).string();
    if (failure) {
        error = failure.message();
        return {};
    }
    // The six X's are overwritten in place, so after success `pattern` is the new folder's own
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) { // mode 0700
        error = std::strerror(errno);
        return {};
    }
    return pattern;
}

bool OpenFilesCanBeRemoved() {
    return true;
}

} // namespace talvxml::verify
