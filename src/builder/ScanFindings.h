// The findings of one run's scan: what an importer would reject the document for, and what it
// would accept but likely not as meant. Gathered as the scan meets them, kept few.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

#include "Conversion.h"
#include "OXEUnicodeString.h"
#include "XmlCharacters.h"

namespace talvxml::detail {

class ScanFindings {
public:
    // A structure file whose name has no extension.
    void NoExtension(const OXEUnicodeString& entry);
    // A structure file whose name holds a character that XML cannot carry.
    void UncarriableName(const OXEUnicodeString& entry, UncarriableCharacter character);
    // A structure file whose name is not valid UTF-8.
    void NameNotUtf8(const OXEUnicodeString& entry);
    // A metadata text (`field`: "Name", "UniqueID", "Description") that holds one, and the
    // metadata file that set it.
    void UncarriableMetadata(const char* field, const OXEUnicodeString& source,
                             UncarriableCharacter character);
    // The folder holds no structure file at all.
    void NoStructureFile();
    // A metadata file passed over as its permissions forbid reading it (`errnum`: why).
    void MetadataUnreadable(const OXEUnicodeString& entry, const std::error_code& reason);
    // No metadata line gave a UniqueID.
    void NoUniqueId();
    // A part file whose part name is empty.
    void EmptyPartName(const OXEUnicodeString& entry);

    bool HasCause() const { return causes_ > 0; }
    bool HasWarning() const { return warnings_ > 0; }
    // Everything found, in order, with a count of what was left out of each kind at the end.
    std::vector<Finding> Take();

private:
    void Add(FindingKind kind, const OXEUnicodeString* entry, std::string message);

    std::vector<Finding> findings_;
    static constexpr std::size_t kKinds = static_cast<std::size_t>(FindingKind::kEmptyPartName) + 1;
    std::size_t seen_[kKinds] = {}; // by FindingKind
    std::size_t causes_ = 0;
    std::size_t warnings_ = 0;
};

} // namespace talvxml::detail
