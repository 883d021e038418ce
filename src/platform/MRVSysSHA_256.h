// The platform's SHA-256 routine (FIPS 180-4).
#pragma once

#include <cstdint>

// Stores the SHA-256 hash of the `count` bytes at `data` in `words` as the eight 32-bit words
// H0 to H7 of FIPS 180-4, H0 first. Returns 0; OXE_E_INVALID_ARGUMENT when `count` is negative;
// OXE_E_DIGEST, with the reason in OXEGetLastErrorText(), when the digest cannot be computed.
// On failure `words` is left as it was.
long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]);
