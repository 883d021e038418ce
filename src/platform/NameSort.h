// The sort of a folder's names by their bytes.
#pragma once

#include <cstddef>

#include "OXEUnicodeString.h"

namespace talvxml::detail {

// Puts `count` strings in the order of the bytes of their narrow forms, compared as unsigned
// bytes, a name before the longer ones it begins (the order of std::string). The strings move
// as plain bytes (borrowed bytes stay borrowed). A radix sort on the bytes from the first on:
// each string's bytes are looked at a few times, without a comparison of whole names.
void SortByNarrowBytes(OXEUnicodeString* items, std::size_t count);

} // namespace talvxml::detail
