// External identifiers and the readings of one back into a unique identifier.
#include "ExternalIdentifier.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "FormatNames.h"

namespace talvxml {

namespace {

// The reading that keeps the "Vostr_" at `pieces` boundaries whose bit in `kept` is set and
// reads the others as "vq://"; `pieces` are the texts between them.
std::string Reading(const std::vector<std::string_view>& pieces, std::uint32_t kept) {
    std::string text(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const bool keep = i - 1 < kMostReadBackChoices && ((kept >> (i - 1)) & 1U) != 0;
        text += keep ? format::kExternalIdPrefix : format::kUniqueIdScheme;
        text += pieces[i];
    }
    return text;
}

// The texts between the "Vostr_" of `external`, in order: one more than there are of them.
std::vector<std::string_view> Pieces(std::string_view external) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::size_t found = external.find(format::kExternalIdPrefix);
    while (found != std::string_view::npos) {
        pieces.push_back(external.substr(at, found - at));
        at = found + format::kExternalIdPrefix.size();
        found = external.find(format::kExternalIdPrefix, at);
    }
    pieces.push_back(external.substr(at));
    return pieces;
}

} // namespace

void MakeExternalId(OXEUnicodeString& id) {
    static const OXEUnicodeString scheme(format::kUniqueIdScheme.data(),
                                         format::kUniqueIdScheme.size());
    static const OXEUnicodeString prefix(format::kExternalIdPrefix.data(),
                                         format::kExternalIdPrefix.size());
    id.ReplaceAll(scheme, prefix);
}

std::string ExternalIdOf(std::string_view uniqueId) {
    OXEUnicodeString id(uniqueId.data(), uniqueId.size());
    MakeExternalId(id);
    return std::string(id.View());
}

std::size_t ExternalPrefixCount(std::string_view external) {
    return Pieces(external).size() - 1;
}

std::string PlainReadBack(std::string_view external) {
    return Reading(Pieces(external), 0);
}

bool FindReadBack(std::string_view external, const std::function<bool(const std::string&)>& fits,
                  std::string& found) {
    // An external identifier that holds "vq://" itself was made by no unique identifier. Any
    // other gives each of its readings back: a "vq://" that a reading puts in place of a
    // "Vostr_" cannot overlap another one, as no end of "vq://" is also its start.
    if (external.find(format::kUniqueIdScheme) != std::string_view::npos) return false;
    const std::vector<std::string_view> pieces = Pieces(external);
    const std::size_t choices = std::min(pieces.size() - 1, kMostReadBackChoices);
    for (std::uint32_t kept = 0; kept < (std::uint32_t{1} << choices); ++kept) {
        std::string reading = Reading(pieces, kept);
        if (fits(reading)) {
            found = std::move(reading);
            return true;
        }
    }
    return false;
}

} // namespace talvxml
