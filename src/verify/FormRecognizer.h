// Whether a document is exactly what a conversion writes, in one pass over its bytes without an
// XML parser: the documents the checker accepts are a tiny language (one vocabulary, one
// indentation, one attribute order, the writer's own escapes, numbers that follow from the
// builder's counter), so the fixed parts are compared byte for byte with what the position
// predicts and only the names, texts and numbers are scanned. Every rule of the full check
// (DocumentRules, NumberingRules, ListingRules, WrittenForm, the schema) holds for what it
// accepts; what it rejects goes to the full check, which says what is wrong and where.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "DocumentSource.h"

namespace talvxml::verify {

struct FolderMetadata;

struct FormVerdict {
    bool accepted = false;
    // When rejected: the byte where the document first leaves what a conversion writes, and why.
    std::uint64_t offset = 0;
    std::string reason;
    // When accepted: how the integrity key was checked (as the full check says it), where the
    // counter stood (the first Product's number), and a digest of all the document holds but
    // its numbers, so that two documents that differ only by a builder's later run are known.
    std::string keyCheck;
    std::uint64_t first = 0;
    std::array<unsigned char, 32> content{};
};

// Reads `source` (opened, from its start) once. With `folder` (read), the unique identifier and
// creation time are the folder's metadata, as in the full check with a component folder; the
// comparison with the folder's conversion is the caller's (the content digests of the two).
FormVerdict RecognizeWrittenForm(DocumentSource& source, const FolderMetadata* folder);

} // namespace talvxml::verify
