// SHA-256 through OpenSSL's EVP interface.
#include "MRVSysSHA_256.h"

#include <openssl/evp.h>

#include "OXEStatus.h"
#include "PlatformFaults.h"

long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]) {
    if (count < 0 || (data == nullptr && count > 0)) return OXE_E_INVALID_ARGUMENT;
    unsigned char digest[32];
    unsigned int length = 0;
    if (talvxml::faults::DigestFails() ||
        EVP_Digest(data, static_cast<size_t>(count), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length != sizeof digest) {
        return talvxml::detail::DigestFailed();
    }
    talvxml::detail::DigestToWords(digest, words);
    return OXE_OK;
}
