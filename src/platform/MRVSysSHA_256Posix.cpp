// SHA-256 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <cstring>

#include "MRVSysSHA_256.h"
#include "OXEStatus.h"
#include "PlatformFaults.h"

// Computes the digest in one call or piece by piece. The stream keeps an OpenSSL context from
// constructor to destructor, and `failed_` holds on to the first error, so later steps skip the
// library.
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

MRVSysSHA_256Stream::MRVSysSHA_256Stream() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        failed_ = true;
    }
    // Kept even when the setup failed, so that the destructor frees it; EVP_MD_CTX_free accepts
    // null.
    state_ = context;
}

MRVSysSHA_256Stream::~MRVSysSHA_256Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_));
}

void MRVSysSHA_256Stream::Add(const void* data, std::size_t size) {
    // Testing `failed_` first keeps a null context out of the library.
    if (!failed_ && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state_), data, size) != 1) {
        failed_ = true;
    }
}

bool MRVSysSHA_256Stream::Finish(unsigned char digest[32]) {
    // Has room for the longest EVP digest; `digest` is written only once the length proves to be
    // 32.
    unsigned char bytes[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state_), bytes, &length) != 1 ||
        length != 32) {
        failed_ = true;
        return false;
    }
    std::memcpy(digest, bytes, 32);
    return true;
}
