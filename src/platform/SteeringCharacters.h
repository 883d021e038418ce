// The characters of outside text (file names, paths, metadata) that must not reach a terminal or a
// line of a log as they are. The command line's messages and the checker's problems escape the
// same set, each in its own notation, reading the text with utf8::CharacterAt.
#pragma once

#include "Utf8.h"

namespace talvxml {

// True for a character that steers a terminal or what it shows: C0 controls, DEL, the C1 controls
// (U+0080 to U+009F), the marks and overrides of text direction (after U+202E a line reads
// backwards), the line and paragraph separators and the zero-width characters.
constexpr bool IsSteeringCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

} // namespace talvxml
