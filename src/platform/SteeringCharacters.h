// The characters of outside text (file names, paths, metadata) that must not reach a terminal or a
// line of a log as they are, and the one way they are written instead: the command line's
// messages and the checker's problems both write them so, reading the text with
// utf8::CharacterAt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Utf8.h"

namespace talvxml {

// True for a character that steers a terminal or what it shows: C0 controls, DEL, the C1 controls
// (U+0080 to U+009F), the marks and overrides of text direction (after U+202E a line reads
// backwards), the line and paragraph separators and the zero-width characters.
constexpr bool IsSteeringCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Appends the character of `text` at `at` (`at` < `text.size()`) to `out` as it may be shown:
// as it stands, or, a steering character and every byte that is no UTF-8, as "\xNN" for each of
// its bytes ("\x0A" for a line feed, "\xC2\x9B" for U+009B, "\x9B" for that byte alone).
// Returns the bytes of `text` it took.
inline std::size_t AppendPrintableCharacter(std::string_view text, std::size_t at,
                                            std::string& out) {
    const utf8::Character character = utf8::CharacterAt(text, at);
    const std::string_view sequence = text.substr(at, character.length == 0 ? 1 : character.length);
    if (character.length != 0 && !IsSteeringCharacter(character.codePoint)) {
        out += sequence;
        return sequence.size();
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : sequence) {
        const auto byte = static_cast<unsigned char>(c);
        out += '\\';
        out += 'x';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return sequence.size();
}

} // namespace talvxml
