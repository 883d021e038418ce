// Whether a document is exactly what a conversion writes, in one pass over its bytes without an
// XML parser: the documents the checker accepts are a tiny language (one vocabulary, one
// indentation, one attribute order, the writer's own escapes, numbers that follow from the
// builder's counter), so the fixed parts are compared byte for byte with what the position
// predicts and only the names, texts and numbers are scanned. Every rule of the full check
// (DocumentRules, NumberingRules, ListingRules, WrittenForm, the schema) holds for what it
// accepts; what it rejects goes to the full check, which says what is wrong and where.
#pragma once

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
    // When rejected: whether every byte was as a conversion writes it, the document being
    // rejected for what it says (its key, a reference, a name), not for how it is written.
    bool formWhole = false;
    // When accepted: how the integrity key was checked (as the full check says it).
    std::string keyCheck;
};

// Reads `source` (opened, from its start) once. With `folder` (read), the unique identifier and
// creation time are the folder's metadata, as in the full check with a component folder, and
// `conversion` (opened, from its start: the folder's conversion) is read beside the document:
// accepted, the document is that conversion byte for byte but for the counter's numbers, all
// moved by one shift (a builder's later run), and the first entry's identifiers, which hold its
// number and the external identifier checked against the metadata.
FormVerdict RecognizeWrittenForm(DocumentSource& source, const FolderMetadata* folder,
                                 DocumentSource* conversion = nullptr);

// The creation time a conversion's document `source` (opened, from its start) holds: the value
// its header begins with, as the characters it stands for. False when it does not begin as a
// conversion's.
bool WrittenTimeCreated(DocumentSource& source, std::string& time);

} // namespace talvxml::verify
