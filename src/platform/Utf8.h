// UTF-8 helpers of the platform string and the XML writer: checking, counting, positions, and
// the Windows-1252 reading of bytes that are not UTF-8.
#pragma once

// IsValidUtf8 and AppendWindows1252AsUtf8 are public (a host checks its own text with them):
// <talvxml/OXEUnicodeString.h> declares them, Utf8.cpp defines them.
#include <talvxml/OXEUnicodeString.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvxml {
namespace utf8 {

// Number of characters of valid UTF-8: the bytes that are not continuation bytes.
std::size_t CountChars(std::string_view bytes);

// Number of continuation bytes (10xxxxxx: the high bit set and the next one clear) among the
// eight bytes of `word`: each marked as a 1 in its byte, the eight summed into the top one by a
// multiply (a processor without a popcount instruction makes std::popcount a call).
constexpr std::size_t ContinuationBytes(std::uint64_t word) {
    const std::uint64_t marks = word & ~(word << 1) & 0x8080808080808080ULL;
    return static_cast<std::size_t>(((marks >> 7) * 0x0101010101010101ULL) >> 56);
}

// Byte offset of the character `chars` characters after byte `from` of valid UTF-8, clamped to
// the end.
std::size_t ByteOffset(std::string_view bytes, std::size_t from, std::size_t chars);

// Number of bytes of the character that starts with `lead` (1 to 4; 1 for a stray byte).
constexpr std::size_t SequenceLength(unsigned char lead) {
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of the `length` bytes of one UTF-8 sequence at `s`.
constexpr char32_t Decode(const unsigned char* s, std::size_t length) {
    char32_t c = length == 1 ? s[0] : s[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[k] & 0x3F);
    return c;
}

// One character of UTF-8 text: its length in bytes (0 when the bytes there are no well-formed
// sequence: a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a
// sequence cut short) and its code point.
struct Character {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

// The character that starts at `text[at]` (`at` < `text.size()`).
constexpr Character CharacterAt(std::string_view text, std::size_t at) {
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

// Appends the UTF-8 bytes of code point `c` (`c` <= U+10FFFF). A surrogate gets its three-byte
// form, which is how a Windows name holding an unpaired one is kept.
inline void Append(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace utf8
} // namespace talvxml
