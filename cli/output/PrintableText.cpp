// Escaping the bytes that a terminal would take as controls.
#include "output/PrintableText.h"

#include <cstdio>

#include "platform/SteeringCharacters.h"

namespace talvxml::cli {

namespace {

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
        const utf8::Character character = utf8::CharacterAt(text, i);
        const std::string_view sequence =
            text.substr(i, character.length == 0 ? 1 : character.length);
        if (character.length == 0 || IsSteeringCharacter(character.codePoint)) {
            AppendEscaped(sequence, out);
        } else {
            out += sequence;
        }
        i += sequence.size();
    }
    return out;
}

} // namespace talvxml::cli
