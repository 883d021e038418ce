// Reading a document file: opened without waiting (a FIFO or device is refused, not read), its
// size checked on the open file before the first byte is read, read in pieces of 256 KiB.
#include "DocumentSource.h"

#include <utility>

namespace talvxml::verify {

namespace {
// Must stay at 64 or more, since the first piece has to hold the document's first 64 bytes.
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

// The new source starts unopened with its own reading position; in memory, both view the same
// bytes, which must outlive both.
DocumentSource DocumentSource::Again() const {
    return inMemory_ ? Memory(bytes_) : File(path_, limit_);
}

DocumentSource::DocumentSource(DocumentSource&& other) noexcept
    : inMemory_(other.inMemory_),
      bytes_(other.bytes_),
      given_(other.given_),
      path_(std::move(other.path_)),
      limit_(other.limit_),
      file_(std::move(other.file_)),
      read_(other.read_),
      buffer_(std::move(other.buffer_)) {}

DocumentSource::~DocumentSource() = default;

bool DocumentSource::Open(std::string& error) {
    if (inMemory_) {
        given_ = false;
        return true;
    }
    // The count restarts with each pass, or a second pass would add to the first and exceed the
    // limit.
    read_ = 0;
    if (!file_.Open(path_, error)) return false;
    bool regular = false;
    std::uint64_t size = 0;
    if (!file_.Describe(regular, size, error)) {
        file_.Close();
        return false;
    }
    if (!regular) {
        error = "not a file";
        file_.Close();
        return false;
    }
    if (size > limit_) {
        error = std::to_string(size) + " bytes, more than the limit of " + std::to_string(limit_) +
                " bytes";
        file_.Close();
        return false;
    }
    buffer_.resize(kPiece);
    return true;
}

bool DocumentSource::Next(std::string_view& piece, std::string& error) {
    if (inMemory_) {
        // An empty document gives no piece at all, which Feed reports as empty.
        if (given_ || bytes_.empty()) return false;
        given_ = true;
        piece = bytes_;
        return true;
    }
    if (!file_.IsOpen()) return false;
    std::size_t filled = 0;
    // A read may return fewer bytes than asked, so reading repeats until the buffer is full or the
    // file ends; only the last piece can be short.
    while (filled < buffer_.size()) {
        const std::int64_t got =
            file_.Read(buffer_.data() + filled, buffer_.size() - filled, error);
        if (got < 0) {
            file_.Close();
            return false;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    read_ += filled;
    // Catches growth after Open's size check: with a limit of 300000, a full first piece counts
    // 262144, and 37857 more bytes are refused before being handed out.
    if (read_ > limit_) {
        error = "it grew past the limit of " + std::to_string(limit_) + " bytes while it was read";
        file_.Close();
        return false;
    }
    // The end leaves `error` untouched, which is how callers tell it from a failure.
    if (filled == 0) {
        file_.Close();
        return false;
    }
    // The view points into `buffer_`, so the next call overwrites it.
    piece = std::string_view(buffer_.data(), filled);
    return true;
}

} // namespace talvxml::verify
