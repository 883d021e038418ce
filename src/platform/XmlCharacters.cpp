// Finding a character that XML cannot carry: a quick look eight bytes at a time for the only
// bytes that can start one (below 0x20, or 0xEF, the lead byte of U+FFFE and U+FFFF).
#include "XmlCharacters.h"

#include <cstring>

namespace talvxml {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// True when one of the eight bytes of `word` is below 0x20 or is 0xEF.
bool MayHoldOne(std::uint64_t word) {
    // A byte below 0x20: subtracting 0x20 borrows into its high bit while its own high bit is
    // clear. A byte 0xEF: it becomes 0 when xored with 0xEF.
    const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHighBits;
    const std::uint64_t flipped = word ^ (0xEF * kOnes);
    const std::uint64_t zero = (flipped - kOnes) & ~flipped & kHighBits;
    return (below | zero) != 0;
}

} // namespace

UncarriableCharacter FindUncarriable(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (!MayHoldOne(word)) {
                i += 8;
                continue;
            }
        }
        if (s[i] < 0x20) {
            if (IsUncarriable(s[i])) return {i, s[i]};
        } else if (s[i] == 0xEF && i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] & 0xFE) == 0xBE) {
            return {i, static_cast<char32_t>(0xFFFE + (s[i + 2] & 1))};
        }
        ++i;
    }
    return {};
}

} // namespace talvxml
