// The integrity key: the digest of the creation time, the provider, the integrity constant and
// the unique identifier.
#include "IntegrityKey.h"

#include <utility>

#include "BuildSettings.h"
#include "ElementNames.h"
#include "HexDigest.h"

namespace talvxml {

OXEUnicodeString IntegrityKeyInput(const OXEUnicodeString& timeCreated,
                                   const OXEUnicodeString& uniqueId) {
    static const OXEUnicodeString provider = names::Text(format::kProvider);
    return timeCreated + provider + settings::kIntegrityConstant + uniqueId;
}

long ComputeIntegrityKey(const OXEUnicodeString& timeCreated, const OXEUnicodeString& uniqueId,
                         OXEUnicodeString& key) {
    // The input always holds the provider and the constant, so it is never empty.
    OXEUnicodeString digest;
    const long status = HexDigest(IntegrityKeyInput(timeCreated, uniqueId), digest);
    if (status < 0) return status;
    digest.ToLower();
    key = std::move(digest);
    return 0;
}

} // namespace talvxml
