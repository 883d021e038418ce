// The identifiers of a document: their shapes, and compact sets of their numbers, so that
// uniqueness and references are checked without holding the document's strings.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace talvxml::verify {

// The three shapes of id: "ID_" n (a Product), "ID_" n "_Rep3D" (a Rep3DAggr), "ID_File_" n.
enum class IdKind { kNone, kProduct, kRep3D, kFile };

struct Identifier {
    IdKind kind = IdKind::kNone;
    std::string_view number; // n as written: "0", or digits without a leading zero after an
                             // optional "-"; any length
};

// Whether `digits` is a number as "%d" writes one, of any length: "0", "7", "-12", "4096".
bool IsDecimal(std::string_view digits);

// The shape of `text` as the schema admits it, or kNone.
Identifier ParseIdentifier(std::string_view text);

// A set of the numbers of one kind of identifier, as decimal text of any length. The numbers
// that a conversion writes (from where a builder's counter stood, upwards) cost a bit each;
// other numbers a hash entry each.
class NumberSet {
public:
    // Adds `number` (IsDecimal); false when it was in the set already.
    bool Insert(std::string_view number);
    bool Contains(std::string_view number) const;
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    // The memory a set may take: bits for far more numbers than a 16 GiB document holds one
    // after the other, hash entries for some thousands of others. A number that would take more
    // is not kept, and the set is full: it no longer says what it holds, and the document,
    // whose numbers no counter gives, is not read further.
    static constexpr std::size_t kBudget = std::size_t{2} << 20;
    bool Full() const { return full_; }
    // Calls `visit` with every number of this set that `other` lacks, in no set order.
    template <class Visit>
    void ForEachNotIn(const NumberSet& other, Visit&& visit) const;

private:
    // A number that fits below 2^60, or false.
    static bool Small(std::string_view number, std::uint64_t& value);
    bool ContainsSmall(std::uint64_t value) const;

    bool based_ = false;
    std::uint64_t base_ = 0;                   // the number of the first bit (a multiple of 64)
    std::vector<std::uint64_t> bits_;          // one bit a number from base_
    std::unordered_set<std::uint64_t> sparse_; // small numbers far from the others
    std::unordered_set<std::string> large_;    // negative numbers and those of 19 digits or more
    std::size_t size_ = 0;
    bool full_ = false;
};

template <class Visit>
void NumberSet::ForEachNotIn(const NumberSet& other, Visit&& visit) const {
    for (std::size_t word = 0; word < bits_.size(); ++word) {
        for (std::uint64_t w = bits_[word]; w != 0; w &= w - 1) {
            const std::uint64_t value =
                base_ + 64 * word + static_cast<std::uint64_t>(std::countr_zero(w));
            if (!other.ContainsSmall(value)) visit(std::to_string(value));
        }
    }
    for (const std::uint64_t value : sparse_) {
        if (!other.ContainsSmall(value)) visit(std::to_string(value));
    }
    for (const std::string& number : large_) {
        if (!other.Contains(number)) visit(number);
    }
}

} // namespace talvxml::verify
