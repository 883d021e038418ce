// External identifiers: the unique identifier with every "vq://" as "Vostr_", and the reading
// back of the unique identifier from one, the one rule for the writer and for the scan's check
// that the reading back gives the identifier that the integrity key was computed from.
#pragma once

#include "OXEUnicodeString.h"

namespace talvxml {

inline const OXEUnicodeString kUniqueIdScheme("vq://");
inline const OXEUnicodeString kExternalPrefix("Vostr_");

// The unique identifier that an importer with only the document reads back from the external
// identifier `external` ("Vostr_K7" gives "vq://K7").
inline OXEUnicodeString UniqueIdReadBack(OXEUnicodeString external) {
    external.ReplaceAll(kExternalPrefix, kUniqueIdScheme);
    return external;
}

} // namespace talvxml
