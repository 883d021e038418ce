// The order of a folder listing: the bytes of the names, as the POSIX and Windows listers give it.
#include "ListingOrder.h"

#include <cstddef>
#include <utility>

namespace talvxml::detail {

void HandOverInByteOrder(OXEListValOXEUnicodeString& names, OXEListValOXEUnicodeString& entries) {
    // In the order of the names' bytes as the folder holds them (unsigned).
    names.SortByNarrowBytes();
    if (entries.Size() == 0) {
        entries = std::move(names);
    } else {
        entries.Reserve(static_cast<std::size_t>(entries.Size()) +
                        static_cast<std::size_t>(names.Size()));
        for (int i = 1; i <= names.Size(); ++i) entries.Append(std::move(names[i]));
    }
}

} // namespace talvxml::detail
