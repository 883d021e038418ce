// SHA-256 through Windows' own cryptography (CNG, bcrypt.dll): no library of ours to ship.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstring>

#include "MRVSysSHA_256.h"
#include "OXEStatus.h"
#include "PlatformFaults.h"

namespace {

// The SHA-256 provider, opened once for the process (a provider handle serves every thread).
BCRYPT_ALG_HANDLE Sha256Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            handle = nullptr;
        }
        return handle;
    }();
    return provider;
}

} // namespace

long MRVSysSHA_256(const void* data, int count, std::uint32_t words[8]) {
    if (count < 0 || (data == nullptr && count > 0)) return OXE_E_INVALID_ARGUMENT;
    unsigned char digest[32];
    BCRYPT_HASH_HANDLE hash = nullptr;
    const BCRYPT_ALG_HANDLE provider = Sha256Provider();
    bool ok = !talvxml::faults::DigestFails() && provider != nullptr &&
              BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData only reads the bytes, whatever its parameter's type says.
    ok = ok && BCRYPT_SUCCESS(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)),
                                             static_cast<ULONG>(count), 0));
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (!ok) return talvxml::detail::DigestFailed();
    talvxml::detail::DigestToWords(digest, words);
    return OXE_OK;
}

MRVSysSHA_256Stream::MRVSysSHA_256Stream() {
    BCRYPT_HASH_HANDLE hash = nullptr;
    const BCRYPT_ALG_HANDLE provider = Sha256Provider();
    if (provider == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
        hash = nullptr;
        failed_ = true;
    }
    state_ = hash;
}

MRVSysSHA_256Stream::~MRVSysSHA_256Stream() {
    if (state_ != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(state_));
}

void MRVSysSHA_256Stream::Add(const void* data, std::size_t size) {
    // BCryptHashData takes at most ULONG bytes at a time and only reads them.
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (!failed_ && size > 0) {
        const ULONG piece = size > ULONG{0x40000000} ? ULONG{0x40000000} : static_cast<ULONG>(size);
        if (!BCRYPT_SUCCESS(
                BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(state_), bytes, piece, 0))) {
            failed_ = true;
        }
        bytes += piece;
        size -= piece;
    }
}

bool MRVSysSHA_256Stream::Finish(unsigned char digest[32]) {
    unsigned char bytes[32];
    if (failed_ || !BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(state_), bytes,
                                                    sizeof bytes, 0))) {
        failed_ = true;
        return false;
    }
    std::memcpy(digest, bytes, sizeof bytes);
    return true;
}
