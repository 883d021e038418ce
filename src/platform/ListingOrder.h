// The order of a folder listing, shared by the POSIX and the Windows directory listers.
#pragma once

#include <vector>

#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"

namespace talvxml::detail {

// Sorts `names` by the unsigned bytes of their narrow form (UTF-8 on every platform, so a folder
// lists in the same order on POSIX and on Windows) and hands them over to the end of `entries`.
void HandOverInByteOrder(std::vector<OXEUnicodeString>& names, OXEListValOXEUnicodeString& entries);

} // namespace talvxml::detail
