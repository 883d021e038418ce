// SHA-256 through Windows' own cryptography (CNG, bcrypt.dll): no library of ours to ship.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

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
