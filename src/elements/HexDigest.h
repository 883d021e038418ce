// The SHA-256 digest of a text as 64 upper-case hexadecimal digits.
#pragma once

#include "OXEUnicodeString.h"

namespace talvxml {

// Replaces `output` by the upper-case hexadecimal SHA-256 digest of `input`'s UTF-8 bytes and
// returns 0. An empty input returns 1, a digest that fails its negative status; `output` then
// keeps its content.
long HexDigest(const OXEUnicodeString& input, OXEUnicodeString& output);

} // namespace talvxml
