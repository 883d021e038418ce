// Reading a document file: opened without waiting (a FIFO or device is refused, not read), its
// size checked on the open file before the first byte is read, read in pieces of 256 KiB.
#include "DocumentSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace talvxml::verify {

namespace {
constexpr std::size_t kPiece = 256 * 1024;
}

DocumentSource DocumentSource::Memory(std::string_view bytes) {
    DocumentSource source;
    source.inMemory_ = true;
    source.bytes_ = bytes;
    return source;
}

DocumentSource DocumentSource::File(std::string path, std::uint64_t limit) {
    DocumentSource source;
    source.path_ = std::move(path);
    source.limit_ = limit;
    return source;
}

DocumentSource::DocumentSource(DocumentSource&& other) noexcept
    : inMemory_(other.inMemory_),
      bytes_(other.bytes_),
      given_(other.given_),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      fd_(std::exchange(other.fd_, -1)),
      read_(other.read_),
      buffer_(std::move(other.buffer_)) {}

DocumentSource::~DocumentSource() {
    Close();
}

void DocumentSource::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool DocumentSource::Open(std::string& error) {
    if (inMemory_) {
        given_ = false;
        return true;
    }
    Close();
    read_ = 0;
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        error = std::strerror(errno);
        Close();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a file";
        Close();
        return false;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > limit_) {
        error = std::to_string(size) + " bytes, more than the limit of " + std::to_string(limit_) +
                " bytes";
        Close();
        return false;
    }
    buffer_.resize(kPiece);
    return true;
}

bool DocumentSource::Next(std::string_view& piece, std::string& error) {
    if (inMemory_) {
        if (given_ || bytes_.empty()) return false;
        given_ = true;
        piece = bytes_;
        return true;
    }
    if (fd_ < 0) return false;
    std::size_t filled = 0;
    while (filled < buffer_.size()) {
        const ssize_t got = ::read(fd_, buffer_.data() + filled, buffer_.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            Close();
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    read_ += filled;
    if (read_ > limit_) {
        error = "it grew past the limit of " + std::to_string(limit_) + " bytes while it was read";
        Close();
        return false;
    }
    if (filled == 0) {
        Close();
        return false;
    }
    piece = std::string_view(buffer_.data(), filled);
    return true;
}

} // namespace talvxml::verify
