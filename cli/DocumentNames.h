// The names of a component's document and of its temporary files in the output folder.
#pragma once

#include <cstring>
#include <string_view>

namespace talvxml::cli {

// The document a conversion writes into its output folder.
inline constexpr const char* kDocumentName = "TALVXML.xml";

// True for the name of a document's temporary file: ".TALVXML.xml.<hex>.tmp", the name under
// which the library writes the document before it moves it into place. Plain C string work only,
// so that a signal handler may call it.
inline bool IsTemporaryDocumentName(const char* name) {
    constexpr std::string_view prefix = ".TALVXML.xml.";
    constexpr std::string_view suffix = ".tmp";
    const std::size_t length = std::strlen(name);
    return length > prefix.size() + suffix.size() &&
           std::memcmp(name, prefix.data(), prefix.size()) == 0 &&
           std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
}

} // namespace talvxml::cli
