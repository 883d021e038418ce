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

bool IsControl(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return first < 0x20 || first == 0x7F;
    // U+0080 to U+009F: C2 80 to C2 9F.
    return sequence.size() == 2 && first == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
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
