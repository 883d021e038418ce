// An MSD radix sort (American flag sort) of strings on the bytes of their narrow forms, in place.
#include "NameSort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "StringStorage.h"

namespace {

using talvxml::detail::NarrowBytes;
using talvxml::detail::SwapValues;

// Ranges this small are sorted by insertion: fewer passes than a radix step over 257 buckets.
constexpr std::size_t kSmall = 24;
constexpr std::size_t kBuckets = 257; // a name that ends here, then one per byte value

// The bucket of `s` at byte `depth`: 0 when the name has no byte there, else the byte + 1.
std::size_t Bucket(const OXEUnicodeString& s, std::size_t depth) {
    const std::string_view bytes = NarrowBytes(s);
    return depth < bytes.size() ? static_cast<unsigned char>(bytes[depth]) + std::size_t{1} : 0;
}

// Asks for the byte at `depth` of the name `ahead` strings on, when there is one: a name longer
// than a string holds in place lies in the list's arena in listing order, so a pass over the
// strings would wait for memory at each.
inline void PrefetchAhead(const OXEUnicodeString* a, std::size_t i, std::size_t n,
                          std::size_t depth) {
#if defined(__GNUC__) || defined(__clang__)
    constexpr std::size_t kAhead = 16;
    if (i + kAhead < n) __builtin_prefetch(NarrowBytes(a[i + kAhead]).data() + depth);
#else
    (void)a;
    (void)i;
    (void)n;
    (void)depth;
#endif
}

// a < b from byte `depth` on (the bytes before it are equal), unsigned; eight bytes at a time
// without a call.
bool LessFrom(std::string_view a, std::string_view b, std::size_t depth) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = depth;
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

// Eight bytes of `bytes` from `at` on, zeros past its end.
std::uint64_t Word(std::string_view bytes, std::size_t at) {
    std::uint64_t word = 0;
    if (bytes.size() - at >= 8) {
        std::memcpy(&word, bytes.data() + at, 8);
    } else {
        std::memcpy(&word, bytes.data() + at, bytes.size() - at);
    }
    return word;
}

// How many bytes from `depth` on (up to eight) all `n` names share; none of them ends among
// those bytes. No name ends before `depth`.
std::size_t SharedFrom(const OXEUnicodeString* a, std::size_t n, std::size_t depth) {
    const std::string_view first = NarrowBytes(a[0]);
    const std::uint64_t word = Word(first, depth);
    std::size_t shared = std::min<std::size_t>(8, first.size() - depth);
    for (std::size_t i = 1; i < n && shared > 0; ++i) {
        PrefetchAhead(a, i, n, depth);
        const std::string_view bytes = NarrowBytes(a[i]);
        shared = std::min(shared, bytes.size() - depth);
        const std::uint64_t differ = (Word(bytes, depth) ^ word);
        if (differ != 0) {
            const std::size_t same = std::endian::native == std::endian::little
                                         ? static_cast<std::size_t>(std::countr_zero(differ)) / 8
                                         : static_cast<std::size_t>(std::countl_zero(differ)) / 8;
            shared = std::min(shared, same);
        }
    }
    return shared;
}

void InsertionSort(OXEUnicodeString* a, std::size_t n, std::size_t depth) {
    for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t j = i; j > 0 && LessFrom(NarrowBytes(a[j]), NarrowBytes(a[j - 1]), depth);
             --j) {
            SwapValues(a[j], a[j - 1]);
        }
    }
}

// Sorts `n` strings whose first `depth` bytes are equal. `keys` has room for `n` buckets: each
// string's bucket at the byte looked at, taken once a step and moved along with the string.
void Sort(OXEUnicodeString* a, std::uint16_t* keys, std::size_t n, std::size_t depth) {
    for (;;) {
        if (n <= kSmall) {
            InsertionSort(a, n, depth);
            return;
        }
        std::size_t count[kBuckets] = {};
        for (std::size_t i = 0; i < n; ++i) {
            PrefetchAhead(a, i, n, depth);
            keys[i] = static_cast<std::uint16_t>(Bucket(a[i], depth));
            ++count[keys[i]];
        }
        if (count[keys[0]] == n) {
            if (keys[0] == 0) return; // all the same name
            // The same byte here: on past all the bytes the names share.
            ++depth;
            depth += SharedFrom(a, n, depth);
            continue;
        }
        // Each string to its bucket's part of the range, by swaps.
        std::size_t end[kBuckets];
        std::size_t next[kBuckets];
        std::size_t sum = 0;
        std::size_t largest = 1;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            next[b] = sum;
            sum += count[b];
            end[b] = sum;
            if (b > 0 && count[b] > count[largest]) largest = b;
        }
        for (std::size_t b = 0; b < kBuckets; ++b) {
            for (std::size_t i = next[b]; i < end[b]; i = ++next[b]) {
                for (std::size_t v = keys[i]; v != b; v = keys[i]) {
                    const std::size_t to = next[v]++;
                    SwapValues(a[i], a[to]);
                    std::swap(keys[i], keys[to]);
                }
            }
        }
        // The names that end here (bucket 0) are equal; every other bucket goes on at the next
        // byte, the largest one in this loop, so that the recursion stays shallow.
        for (std::size_t b = 1; b < kBuckets; ++b) {
            const std::size_t start = end[b] - count[b];
            if (b != largest && count[b] > 1) Sort(a + start, keys + start, count[b], depth + 1);
        }
        a += end[largest] - count[largest];
        keys += end[largest] - count[largest];
        n = count[largest];
        ++depth;
    }
}

} // namespace

namespace talvxml::detail {

void SortByNarrowBytes(OXEUnicodeString* items, std::size_t count) {
    if (count <= kSmall) {
        InsertionSort(items, count, 0);
        return;
    }
    std::vector<std::uint16_t> keys(count);
    Sort(items, keys.data(), count, 0);
}

} // namespace talvxml::detail
