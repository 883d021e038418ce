// The extension of a structure file's name: the one rule for the File element's Format (written
// by handleFile or from its pattern) and for telling beforehand that a name has none.
#pragma once

#include <optional>
#include <string_view>

#include "OXEUnicodeString.h"

namespace talvxml {

// The text after the last "." of the name, when that "." is not its first character:
// "shape3d" of "a.b.shape3d", "" of "trailing."; none for "README" and ".hidden". Found in the
// bytes of the name's UTF-8 text: "." is a byte that no other character's bytes hold, so its last
// byte is its last character, and it is the first character only at byte 0.
inline std::optional<std::string_view> Extension(const OXEUnicodeString& name) {
    const std::string_view text = name.View();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return text.substr(dot + 1);
}

} // namespace talvxml
