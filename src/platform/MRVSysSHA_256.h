// The platform's SHA-256 routine (FIPS 180-4).
#pragma once

#include <cstdint>

#include "OXEStatus.h"

// Stores the SHA-256 hash of the `count` bytes at `data` in `words` as the eight 32-bit words
// H0 to H7 of FIPS 180-4, H0 first. Returns 0; OXE_E_INVALID_ARGUMENT when `count` is negative;
// OXE_E_DIGEST, with the reason in OXEGetLastErrorText(), when the digest cannot be computed.
// On failure `words` is left as it was.
long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]);

namespace talvxml::detail {
// The eight words H0 to H7 of a 32-byte SHA-256 digest, each read big-endian.
inline void DigestToWords(const unsigned char digest[32], std::uint32_t words[8]) {
    for (int i = 0; i < 8; ++i) {
        words[i] = (std::uint32_t{digest[4 * i]} << 24) | (std::uint32_t{digest[4 * i + 1]} << 16) |
                   (std::uint32_t{digest[4 * i + 2]} << 8) | std::uint32_t{digest[4 * i + 3]};
    }
}

// What both digests return when the digest cannot be computed.
inline long DigestFailed() {
    OXESetLastErrorText("the SHA-256 digest could not be computed");
    return OXE_E_DIGEST;
}
} // namespace talvxml::detail
