// Which characters an XML 1.0 document cannot carry: the rule by which the writer puts U+FFFD in
// their place, for callers that must know beforehand that a text would not come back as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvxml {

// True for a code point that XML 1.0 cannot carry in text or in an attribute value, even as a
// character reference: C0 controls other than TAB, LF and CR, U+FFFE and U+FFFF. (Surrogates
// never occur in the platform string's UTF-8.)
constexpr bool IsUncarriable(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF;
}

// A character of a text that XML cannot carry, and where it stands.
struct UncarriableCharacter {
    std::size_t offset = std::string_view::npos; // byte offset; npos when there is none
    char32_t codePoint = 0;
    explicit operator bool() const { return offset != std::string_view::npos; }
};

// The first character of the valid UTF-8 `text` that XML cannot carry. Eight bytes at a time:
// a file name or metadata value costs a few instructions.
UncarriableCharacter FindUncarriable(std::string_view text);

} // namespace talvxml
