// The file descriptor sink: no allocation, only write().
#include "output/ByteSink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/SystemError.h"
#ifdef _WIN32
#include "platform/Win32Errors.h"
#endif

namespace talvxml::cli {

// Fills the buffer and flushes only when more bytes meet a full one, so exactly 4096 bytes stay in
// memory until the next Put, Flush or the destructor.
void FdSink::Put(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == sizeof buffer_) Flush();
        // Tested after the flush, so the rest of the bytes is dropped as soon as a write has
        // failed.
        if (error_ != 0) return;
        const std::size_t room = sizeof buffer_ - used_;
        const std::size_t n = bytes.size() < room ? bytes.size() : room;
        std::memcpy(buffer_ + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void FdSink::Flush() {
    const char* data = buffer_;
    std::size_t left = used_;
    // Emptied before the outcome is known: after an error the bytes are given up, and Put finds
    // room again.
    used_ = 0;
    while (left > 0 && error_ == 0) {
        // At most 1 GiB a call, which every system's write takes.
        const ssize_t written =
            write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(left, 1U << 30)));
        if (written < 0) {
            // Interrupted before anything was written: the same bytes are tried again.
            if (errno == EINTR) continue;
            error_ = errno;
#ifdef _WIN32
            systemCode_ = _doserrno; // what the C run time made errno of
#endif
        } else if (written == 0) {
            // A write of 0 bytes sets no errno; taken as an error, it ends a loop that would
            // otherwise not advance.
            error_ = EIO;
        } else {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
}

std::error_code FdSink::systemError() const {
#ifdef _WIN32
    if (error_ != 0 && systemCode_ != 0) return win32::Win32Error(systemCode_);
#endif
    return error_ != 0 ? sys::ErrnoError(error_) : std::error_code();
}

} // namespace talvxml::cli
