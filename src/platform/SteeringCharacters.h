// The characters of outside text (file names, paths, metadata) that must not reach a terminal or a
// line of a log as they are, and the UTF-8 step that finds them. The command line's messages and
// the checker's problems escape the same set, each in its own notation.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvxml {

// True for a character that steers a terminal or what it shows: C0 controls, DEL, the C1 controls
// (U+0080 to U+009F), the marks and overrides of text direction (after U+202E a line reads
// backwards), the line and paragraph separators and the zero-width characters.
constexpr bool IsSteeringCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// One character of UTF-8 text: its length in bytes (0 when the bytes there are no well-formed
// sequence: a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a
// sequence cut short) and its code point.
struct Utf8Character {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

// The character that starts at `text[at]` (`at` < `text.size()`).
constexpr Utf8Character Utf8CharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {1, lead};
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong form
        if (lead == 0xED) high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;  // no overlong form
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return {};
    }
    if (length > text.size() - at) return {};
    if (byte(1) < low || byte(1) > high) return {};
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    return {length, code};
}

} // namespace talvxml
