// The order of a folder listing, shared by the POSIX and the Windows directory listers.
#pragma once

#include "OXEListValOXEUnicodeString.h"

namespace talvxml::detail {

// Sorts `names` by the unsigned bytes of their narrow form (UTF-8 on every platform, so a folder
// lists in the same order on POSIX and on Windows) and hands them over to the end of `entries`.
// The listers add the names with AppendName, so that a long name's bytes stay in the list's
// arena when `entries` is empty and takes the list whole.
void HandOverInByteOrder(OXEListValOXEUnicodeString& names, OXEListValOXEUnicodeString& entries);

} // namespace talvxml::detail
