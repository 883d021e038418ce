// Where a structure file's name has its extension: the one rule for the File element's Format
// and for telling beforehand that a name has none.
#pragma once

#include "OXEUnicodeString.h"

namespace talvxml {

// The 0-based character position of the dot before the name's extension: the last "." at
// position 1 or later ("a.b.shape3d" gives 3). -1 when the name has no extension (no dot, or
// only one in front: "README", ".hidden").
inline int ExtensionDot(const OXEUnicodeString& name) {
    static const OXEUnicodeString dot(".");
    return name.SearchSubString(dot, 1, OXESearchBackward);
}

} // namespace talvxml
