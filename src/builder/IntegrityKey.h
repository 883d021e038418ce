// The integrity key of a document: one definition for the header that writes it and for the
// checker that recomputes it.
#pragma once

#include "OXEUnicodeString.h"

namespace talvxml {

// The text whose digest is the integrity key: the creation time, the provider's name, the
// integrity constant and the unique identifier, joined with nothing between them.
OXEUnicodeString IntegrityKeyInput(const OXEUnicodeString& timeCreated,
                                   const OXEUnicodeString& uniqueId);

// Puts the integrity key of `timeCreated` and `uniqueId` into `key`: the SHA-256 digest of
// IntegrityKeyInput as 64 lower-case hexadecimal digits. Returns 0, or the negative status of a
// digest that fails (then `key` keeps its content).
long ComputeIntegrityKey(const OXEUnicodeString& timeCreated, const OXEUnicodeString& uniqueId,
                         OXEUnicodeString& key);

} // namespace talvxml
