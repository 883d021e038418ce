// SHA-256 through OpenSSL's EVP interface.
#include "MRVSysSHA_256.h"

#include <openssl/evp.h>

#include "OXEStatus.h"
#include "PlatformFaults.h"

// Hashes the whole buffer in one call, then packs the digest into eight words; a null `data`
// passes only with a `count` of zero.
long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]) {
    if (count < 0 || (data == nullptr && count > 0)) return OXE_E_INVALID_ARGUMENT;
    unsigned char digest[32];
    unsigned int length = 0;
    if (talvxml::faults::DigestFails() ||
        EVP_Digest(data, static_cast<size_t>(count), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length != sizeof digest) {
        OXESetLastErrorText("the SHA-256 digest could not be computed");
        return OXE_E_DIGEST;
    }
    for (int i = 0; i < 8; ++i) {
        // Each byte is widened before its shift, so a high bit never lands in a signed int; bytes
        // 01 02 03 04 give 0x01020304.
        words[i] = (std::uint32_t{digest[4 * i]} << 24) | (std::uint32_t{digest[4 * i + 1]} << 16) |
                   (std::uint32_t{digest[4 * i + 2]} << 8) | std::uint32_t{digest[4 * i + 3]};
    }
    return OXE_OK;
}
