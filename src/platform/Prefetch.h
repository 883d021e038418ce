// Asking for a list entry's bytes ahead of their use: names longer than a string holds in place
// live in the list's arena in the order they were listed, so a walk over the sorted list would
// wait for memory at every entry.
#pragma once

#include "OXEListValOXEUnicodeString.h"

namespace talvxml::detail {

// How many entries ahead a walk over the list asks for the bytes it will read.
inline constexpr int kPrefetchAhead = 16;

// Asks the processor to bring the text of entry `position` (1-based) into its cache, if the list
// has that entry; a hint that changes nothing else.
inline void PrefetchEntry(const OXEListValOXEUnicodeString& list, int position) {
#if defined(__GNUC__) || defined(__clang__)
    if (position <= list.Size()) __builtin_prefetch(list[position].View().data());
#else
    (void)list;
    (void)position;
#endif
}

} // namespace talvxml::detail
