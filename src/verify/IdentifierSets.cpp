// Identifier shapes and number sets.
#include "IdentifierSets.h"

#include <algorithm>

#include "FormatNames.h"

namespace talvxml::verify {

namespace {

// Numbers below this many bits past the others' start are kept as bits at once; beyond it a
// number needs 64 bits of the set per number already in it.
constexpr std::uint64_t kBitFloor = std::uint64_t{1} << 20;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool IsDecimal(std::string_view digits) {
    if (!digits.empty() && digits.front() == '-') {
        digits.remove_prefix(1);
        if (digits == "0") return false; // "%d" never writes "-0"
    }
    // A zero may only stand alone: "0" passes, "007" fails, and a lone "-" fails because nothing
    // is left after its sign.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Identifier ParseIdentifier(std::string_view text) {
    using namespace format;
    // The longer prefix goes first: "ID_File_7" begins with "ID_" too and would otherwise leave
    // "File_7", which is no number.
    if (StartsWith(text, kFileIdPrefix)) {
        const std::string_view number = text.substr(kFileIdPrefix.size());
        return IsDecimal(number) ? Identifier{IdKind::kFile, number} : Identifier{};
    }
    if (!StartsWith(text, kIdPrefix)) return {};
    std::string_view number = text.substr(kIdPrefix.size());
    IdKind kind = IdKind::kProduct;
    if (EndsWith(number, kRep3DSuffix)) {
        number.remove_suffix(kRep3DSuffix.size());
        kind = IdKind::kRep3D;
    }
    return IsDecimal(number) ? Identifier{kind, number} : Identifier{};
}

bool NumberSet::Small(std::string_view number, std::uint64_t& value) {
    // Eighteen digits stay below 10^18, so the sum below cannot overflow. The characters are not
    // checked here; callers pass text that IsDecimal accepts.
    if (number.empty() || number.front() == '-' || number.size() > 18) return false;
    value = 0;
    for (const char c : number) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

bool NumberSet::ContainsSmall(std::uint64_t value) const {
    if (based_ && value >= base_ && value - base_ < 64 * bits_.size()) {
        const std::uint64_t bit = value - base_;
        if ((bits_[bit / 64] >> (bit % 64)) & 1) return true;
    }
    // Looked up even for a value within the bits' range, since it may have been put here before
    // the bits reached that far.
    return sparse_.count(value) != 0;
}

bool NumberSet::Insert(std::string_view number) {
    // About what a hash entry costs, with the table's share.
    constexpr std::size_t kEntry = 64;
    // A full set answers true for duplicates as well, so the answer means nothing once Full()
    // holds.
    if (full_) return true;
    if (8 * bits_.size() + kEntry * (sparse_.size() + large_.size()) > kBudget) {
        full_ = true;
        return true;
    }
    std::uint64_t value = 0;
    // A number has one decimal spelling without leading zeros, so comparing the texts compares the
    // numbers.
    if (!Small(number, value)) {
        const bool added = large_.emplace(number).second;
        size_ += added ? 1 : 0;
        return added;
    }
    if (ContainsSmall(value)) return false;
    if (!based_) {
        based_ = true;
        // The first small number fixes the base for good: 1000 gives base 960 and bit 40 of the
        // first word. A later number below 960 goes to the sparse set.
        base_ = value - value % 64;
    }
    // The floor holds up to 16384 numbers; with 20000 in the set the reach is 1280000 bits.
    const std::uint64_t reach = std::max(kBitFloor, 64 * static_cast<std::uint64_t>(size_));
    if (value >= base_ && value - base_ < reach) {
        const std::uint64_t bit = value - base_;
        // At least doubling keeps a long run of rising numbers from copying the words at every
        // step.
        if (bit / 64 >= bits_.size()) {
            bits_.resize(
                std::max<std::size_t>(static_cast<std::size_t>(bit / 64) + 1, bits_.size() * 2));
        }
        bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    } else {
        sparse_.insert(value);
    }
    ++size_;
    return true;
}

bool NumberSet::Contains(std::string_view number) const {
    std::uint64_t value = 0;
    if (Small(number, value)) return ContainsSmall(value);
    return large_.count(std::string(number)) != 0;
}

} // namespace talvxml::verify
