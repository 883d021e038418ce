// The order of a folder listing: the bytes of the names, as the POSIX and Windows listers give it.
#include "ListingOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace talvxml::detail {

namespace {

// a < b by unsigned bytes, as std::string compares; eight bytes at a time without a call, for
// the many short names of a large folder.
bool BytesLess(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) {
                const int bit = std::countr_zero(x ^ y) & ~7; // the first differing byte
                return ((x >> bit) & 0xFF) < ((y >> bit) & 0xFF);
            }
        }
    }
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

} // namespace

void HandOverInByteOrder(std::vector<OXEUnicodeString>& names,
                         OXEListValOXEUnicodeString& entries) {
    // In the order of the names' bytes as the folder holds them (unsigned).
    std::sort(names.begin(), names.end(), [](const OXEUnicodeString& a, const OXEUnicodeString& b) {
        return BytesLess(a.NarrowView(), b.NarrowView());
    });
    if (entries.Size() == 0) {
        entries = OXEListValOXEUnicodeString(std::move(names));
    } else {
        entries.Reserve(static_cast<std::size_t>(entries.Size()) + names.size());
        for (OXEUnicodeString& name : names) entries.Append(std::move(name));
    }
}

} // namespace talvxml::detail
