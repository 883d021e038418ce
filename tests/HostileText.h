// What hostile names and texts are made of, for the tests and for the benchmark's hostile
// folders (bench/MakeFolders.cpp): markup, blanks and controls, dots, multi-byte UTF-8 (U+FFFE,
// U+FFFF and a byte-order mark among them), bytes that are not UTF-8, "vq://" and ordinary
// words and numbers.
#pragma once

#include <cstddef>

namespace talvxml::test {

// clang-format off
inline constexpr const char* kHostilePieces[] = {
    "shaft", "Gear", "x", "7", "0042", "_", "-", ";", "%s", "vq://", "vq:",
    "&", "<", ">", "\"", "'", "]]>", "&amp;",
    " ", "\t", "\n", "\r", "\x01", "\x1f", "\x7f",
    ".", "..",
    "\xC3\xA9", "\xC2\xA0", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E",
    "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF\xBB\xBF",
    "\x80", "\xE9", "\xFF", "\xC0\xAF", "\xED\xA0\x80"};
// clang-format on
inline constexpr std::size_t kHostilePieceCount = sizeof kHostilePieces / sizeof kHostilePieces[0];

} // namespace talvxml::test
