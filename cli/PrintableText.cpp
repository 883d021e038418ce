// Escaping the bytes that a terminal would take as controls.
#include "PrintableText.h"

#include <talvxml/OXEUnicodeString.h>

#include <cstdio>

namespace talvxml::cli {

namespace {

// The length of the UTF-8 sequence that starts at `text[i]`, or 0 when none does.
std::size_t SequenceAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80   ? 1
                               : lead < 0xC2 ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                                             : 4;
    if (length == 0 || length > text.size() - i) return 0;
    return IsValidUtf8(text.substr(i, length)) ? length : 0;
}

// The code point of one valid UTF-8 sequence.
char32_t CodePoint(std::string_view sequence) {
    const auto byte = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(sequence[i]));
    };
    switch (sequence.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
}

// Controls, and the invisible characters that change how the rest of a line is shown: the
// marks and overrides of text direction (a name with U+202E reads backwards from there on), the
// line and paragraph separators, zero-width characters.
bool IsControl(std::string_view sequence) {
    const char32_t c = CodePoint(sequence);
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

void AppendEscaped(std::string_view bytes, std::string& out) {
    for (const char c : bytes) {
        char escaped[8];
        (void)std::snprintf(escaped, sizeof escaped, "\\x%02X",
                            static_cast<unsigned>(static_cast<unsigned char>(c)));
        out += escaped;
    }
}

} // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceAt(text, i);
        const std::string_view sequence = text.substr(i, length == 0 ? 1 : length);
        if (length == 0 || IsControl(sequence)) {
            AppendEscaped(sequence, out);
        } else {
            out += sequence;
        }
        i += sequence.size();
    }
    return out;
}

} // namespace talvxml::cli
