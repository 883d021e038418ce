// What a listing held, summed up so that two listings can be compared without keeping either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace talvxml::detail {

// The names of a listing counted and summed up by a hash of each, in any order: equal digests
// of two listings mean the same names.
class ListingDigest {
public:
    void Add(std::string_view name) {
        // Eight bytes at a time, each word mixed in by a multiply, the last one filled with
        // zeros and the length in the seed; then a finaliser, so that the sum of many is as good
        // as one hash.
        constexpr std::uint64_t kMultiplier = 0xff51afd7ed558ccdULL;
        std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
        const auto mix = [&h](std::uint64_t word) {
            h = (h ^ word) * kMultiplier;
            h ^= h >> 32;
        };
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            mix(word);
        }
        if (i < name.size()) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; i + k < name.size(); ++k) {
                word |= std::uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
            }
            mix(word);
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        sum_ += h;
        ++count_;
    }
    bool operator==(const ListingDigest&) const = default;

private:
    std::uint64_t sum_ = 0;
    std::size_t count_ = 0;
};

} // namespace talvxml::detail
