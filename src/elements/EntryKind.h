// What a folder entry is to a conversion, by the last three characters of its name: the one rule
// for the run's scan, the metadata reader and the checker's listing rules.
#pragma once

#include <string_view>

#include "FormatNames.h"

namespace talvxml {

enum class EntryKind {
    kAssembly, // ends in "uct": the root product (the last such entry of a listing wins)
    kMetadata, // ends in "csv": read for the metadata, no element of its own
    kNote,     // ends in "txt": passed over
    kPart,     // anything else, a name shorter than three characters too
};

// The kind of the entry whose name is the UTF-8 text `name`. Its last three bytes tell what its
// last three characters would: the endings are ASCII, and an ASCII byte is a character of its
// own, never part of another.
constexpr EntryKind ClassifyEntry(std::string_view name) noexcept {
    if (name.ends_with(format::kAssemblySuffix)) return EntryKind::kAssembly;
    if (name.ends_with(format::kMetadataSuffix)) return EntryKind::kMetadata;
    if (name.ends_with(format::kNoteSuffix)) return EntryKind::kNote;
    return EntryKind::kPart;
}

} // namespace talvxml
