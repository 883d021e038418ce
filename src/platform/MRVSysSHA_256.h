// The platform's SHA-256 routine (FIPS 180-4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "OXEStatus.h"

// Stores the SHA-256 hash of the `count` bytes at `data` in `words` as the eight 32-bit words
// H0 to H7 of FIPS 180-4, H0 first. Returns 0; OXE_E_INVALID_ARGUMENT when `count` is negative;
// OXE_E_DIGEST, with the reason in OXEGetLastErrorText(), when the digest cannot be computed.
// On failure `words` is left as it was.
long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]);

// A SHA-256 digest of bytes given piece by piece. Once a step fails, the rest do nothing and
// Finish says so. One thread at a time.
class MRVSysSHA_256Stream {
public:
    MRVSysSHA_256Stream();
    ~MRVSysSHA_256Stream();
    MRVSysSHA_256Stream(const MRVSysSHA_256Stream&) = delete;
    MRVSysSHA_256Stream& operator=(const MRVSysSHA_256Stream&) = delete;

    void Add(const void* data, std::size_t size);
    // Stores the 32 bytes of the digest of all that was added; false, `digest` untouched, when
    // the digest could not be computed. Called once.
    bool Finish(unsigned char digest[32]);

private:
    void* state_ = nullptr; // the library's own state of the digest
    bool failed_ = false;
};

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
