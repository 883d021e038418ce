// External identifiers: the unique identifier with every "vq://" as "Vostr_", and the unique
// identifiers that an external identifier reads back as. The one rule for the writer and for the
// checker that recomputes the integrity key from a document alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "OXEUnicodeString.h"

namespace talvxml {

// Turns a unique identifier into its external identifier in place: every "vq://" becomes
// "Vostr_" ("vq://K7" gives "Vostr_K7"). TALVXMLBuilder::formatID.
void MakeExternalId(OXEUnicodeString& id);
// The same for a text of UTF-8.
std::string ExternalIdOf(std::string_view uniqueId);

// Reading back. A "Vostr_" of an external identifier comes from a "vq://" of the unique
// identifier, or stood in the unique identifier itself; the document alone does not say which.
// So each is read both ways, for the first kMostReadBackChoices of them (2^16 readings at most);
// any further one is read as "vq://".
inline constexpr std::size_t kMostReadBackChoices = 16;

// How many "Vostr_" `external` holds.
std::size_t ExternalPrefixCount(std::string_view external);
// The first reading: every "Vostr_" as "vq://" ("Vostr_K7" gives "vq://K7").
std::string PlainReadBack(std::string_view external);
// Calls `fits` with each reading of `external` (each one's external identifier is `external`
// again), the plain reading first, until `fits` returns true; then puts that reading into
// `found` and returns true. False when no reading fits, and for an `external` holding "vq://",
// which no unique identifier gives (`found` is left as it was).
bool FindReadBack(std::string_view external, const std::function<bool(const std::string&)>& fits,
                  std::string& found);

} // namespace talvxml
