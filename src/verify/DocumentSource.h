// Where a document's bytes come from, piece by piece: a file, read with a size limit and never
// waited on, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SystemFiles.h"

namespace talvxml::verify {

class DocumentSource {
public:
    // The bytes of a document in memory (they must outlive the source).
    static DocumentSource Memory(std::string_view bytes);
    // The file at `path`, which must be a regular file of at most `limit` bytes.
    static DocumentSource File(std::string path, std::uint64_t limit);

    // Another source of the same document, for a reading beside this one.
    DocumentSource Again() const;

    DocumentSource(DocumentSource&& other) noexcept;
    DocumentSource& operator=(DocumentSource&&) = delete;
    DocumentSource(const DocumentSource&) = delete;
    DocumentSource& operator=(const DocumentSource&) = delete;
    ~DocumentSource();

    // Starts from the beginning (again, for a second pass). False when the document cannot be
    // read; `error` then says why, in words that follow "cannot read the document 'path'".
    bool Open(std::string& error);
    // The next piece of the document; the first holds at least 64 bytes unless the document is
    // shorter. False at the end, and on a read error (then `error` is set).
    bool Next(std::string_view& piece, std::string& error);

    // Reads the next bytes straight into `into`, up to `capacity` (fewer only at the end; 0
    // there). False on a read error (`error` says why).
    bool Fill(char* into, std::size_t capacity, std::size_t& got, std::string& error);
    // The whole document when it is in memory, else null.
    const std::string_view* InMemory() const { return inMemory_ ? &bytes_ : nullptr; }

private:
    DocumentSource() = default;

    bool inMemory_ = false;
    std::string_view bytes_; // in memory
    std::size_t given_ = 0;  // the bytes in memory handed out
    std::string path_;
    std::uint64_t limit_ = 0;
    ReadOnlyFile file_;
    std::uint64_t read_ = 0;
    std::vector<char> buffer_;
};

} // namespace talvxml::verify
