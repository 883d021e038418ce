// UTF-8 checking and counting, eight ASCII bytes at a time where the text allows it.
#include "Utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// memcpy lets the word start at any address; a plain cast would need alignment.
std::uint64_t Load8(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

namespace talvxml {

bool IsValidUtf8(std::string_view bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = begin;
    const auto* end = p + bytes.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time where possible.
        while (end - p >= 8 && (Load8(reinterpret_cast<const char*>(p)) & kHighBits) == 0) p += 8;
        // The skip can stop exactly at the end, where *p would read past the text.
        if (p == end) break;
        const unsigned char c = *p;
        // An ASCII byte here sits in a word with a non-ASCII one or among the last seven bytes;
        // take one step, then the word test runs again.
        if (c < 0x80) {
            ++p;
            continue;
        }
        const utf8::Character character =
            utf8::CharacterAt(bytes, static_cast<std::size_t>(p - begin));
        if (character.length == 0) return false;
        p += character.length;
    }
    return true;
}

void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
    // Code points of 0x80..0x9F; the five undefined bytes keep their own number.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // An estimate, not a bound: 0x80 becomes U+20AC, three bytes E2 82 AC, while 0xE9 takes two,
    // C3 A9. The string grows if needed.
    out.reserve(out.size() + bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        char32_t cp = c;
        if (c >= 0x80 && c <= 0x9F) cp = high[c - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

namespace utf8 {

// In valid UTF-8 each character has one byte that is not a continuation, so the count is the size
// less the continuations: "é" is C3 A9, two bytes less one.
std::size_t CountChars(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::size_t continuations = 0;
    for (; n >= 8; p += 8, n -= 8) {
        continuations += ContinuationBytes(Load8(p));
    }
    for (; n > 0; ++p, --n) continuations += IsContinuation(*p) ? 1U : 0U;
    return bytes.size() - continuations;
}

// `from` must be a character's start and at most the size, since n - i is unsigned and would wrap.
// If the text runs out first, the result is its size. In "aéb", two characters from 0 go to 1,
// then over both bytes of "é" to 3.
std::size_t ByteOffset(std::string_view bytes, std::size_t from, std::size_t chars) {
    std::size_t i = from;
    const char* s = bytes.data();
    const std::size_t n = bytes.size();
    // Eight ASCII bytes are eight characters.
    while (chars >= 8 && n - i >= 8 && (Load8(s + i) & kHighBits) == 0) {
        i += 8;
        chars -= 8;
    }
    while (chars > 0 && i < n) {
        ++i;
        while (i < n && IsContinuation(s[i])) ++i;
        --chars;
    }
    return i;
}

} // namespace utf8
} // namespace talvxml
