// The identifier helpers: decimal suffixes, external identifiers, SHA-256 hex digests.
#include <cstdint>
#include <cstdio>

#include "ExternalIdentifier.h"
#include "HexDigest.h"
#include "MRVSysSHA_256.h"
#include "TALVXMLBuilder.h"

void TALVXMLBuilder::buildID(OXEUnicodeString& id, int number) {
    OXEUnicodeString digits;
    digits.BuildFromNum(number, "%d");
    id.Append(digits);
}

void TALVXMLBuilder::formatID(OXEUnicodeString& id) {
    talvxml::MakeExternalId(id);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the exported signature takes it by value
long TALVXMLBuilder::ComputeIDfromString(OXEUnicodeString input, OXEUnicodeString& output) {
    return talvxml::HexDigest(input, output);
}

long talvxml::HexDigest(const OXEUnicodeString& input, OXEUnicodeString& output) {
    const int length = input.GetLengthInByte();
    if (length < 1) return 1;
    std::uint32_t words[8] = {};
    // A digest that failed gives no key at all, never the text of eight zero words.
    const long status = MRVSysSHA_256(input.CastToCharPtr(), length, words);
    if (status < 0) return status;
    char hex[65] = {};
    std::snprintf(hex, sizeof hex, "%08X%08X%08X%08X%08X%08X%08X%08X", words[0], words[1], words[2],
                  words[3], words[4], words[5], words[6], words[7]);
    output = OXEUnicodeString(hex);
    return 0;
}
