// Reading a document file: opened without waiting (a FIFO or device is refused, not read), its
// size checked on the open file before the first byte is read, read in pieces of 256 KiB.
#include "DocumentSource.h"

#include <algorithm>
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

// Only the settings carry over, not the position: the new source must be opened itself and starts
// at the first byte. In memory, both views share the same bytes.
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
        given_ = 0;
        return true;
    }
    // A second pass counts from zero again; otherwise the bytes of both passes would add up and a
    // file within the limit could fail in `Fill`.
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
    // A file of exactly `limit_` bytes passes.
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
        // In pieces as a file is read, so that what a reader holds of them stays as small.
        if (given_ >= bytes_.size()) return false;
        // `substr` cuts the last piece short: 600000 bytes come as 262144, 262144 and 75712.
        piece = bytes_.substr(given_, kPiece);
        given_ += piece.size();
        return true;
    }
    std::size_t filled = 0;
    // At the end `error` stays untouched, which is how a caller tells it from a failed read.
    if (!file_.IsOpen() || !Fill(buffer_.data(), buffer_.size(), filled, error) || filled == 0) {
        return false;
    }
    // The view points into `buffer_`, so the next call overwrites it.
    piece = std::string_view(buffer_.data(), filled);
    return true;
}

bool DocumentSource::Fill(char* into, std::size_t capacity, std::size_t& got, std::string& error) {
    got = 0;
    if (capacity == 0) return true;
    if (inMemory_) {
        // The inner `min` keeps the subtraction from wrapping below zero.
        got = std::min(capacity, bytes_.size() - std::min(given_, bytes_.size()));
        std::memcpy(into, bytes_.data() + given_, got);
        given_ += got;
        return true;
    }
    if (!file_.IsOpen()) return true;
    // One read may bring fewer bytes than asked for, so only a read of 0 counts as the end.
    while (got < capacity) {
        const std::int64_t read = file_.Read(into + got, capacity - got, error);
        if (read < 0) {
            file_.Close();
            return false;
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    read_ += got;
    // `Open` saw the size at that moment only; this total catches a file that grows afterwards.
    if (read_ > limit_) {
        error = "it grew past the limit of " + std::to_string(limit_) + " bytes while it was read";
        file_.Close();
        return false;
    }
    // A short last piece leaves the file open; the following call gets nothing and closes it.
    if (got == 0) file_.Close();
    return true;
}

} // namespace talvxml::verify
