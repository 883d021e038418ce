// Escaping the bytes that a terminal would take as controls.
#include "output/PrintableText.h"

#include "platform/SteeringCharacters.h"

namespace talvxml::cli {

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) i += AppendPrintableCharacter(text, i, out);
    return out;
}

} // namespace talvxml::cli
