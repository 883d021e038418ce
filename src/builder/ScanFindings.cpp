// The findings' sentences, and the limit on how many of a kind are kept.
#include "ScanFindings.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "FormatNames.h"

namespace talvxml {

// Turns what a folder scan meets into findings, each a sentence with its kind, the entry concerned
// and whether it is a cause or a warning. The reporting methods word the sentence and hand it to
// Add, which counts it and keeps it while its kind is within kMostFindingsOfAKind. Take comes last
// and once: it adds a count for each kind that ran over and moves the list out. A missing
// UniqueID, unreadable metadata and an empty part name are warnings; every other kind is a cause.
bool IsCause(FindingKind kind) {
    return kind != FindingKind::kNoUniqueId && kind != FindingKind::kMetadataUnreadable &&
           kind != FindingKind::kEmptyPartName;
}

namespace detail {

namespace {

std::string Quoted(const OXEUnicodeString& text) {
    return "'" + std::string(text.NarrowView()) + "'";
}

// "U+0001, which XML cannot carry".
std::string Uncarriable(UncarriableCharacter character) {
    // Room for "U+", eight hex digits and the terminator. %04X pads but never cuts: 0x1 gives
    // U+0001, 0x1F gives U+001F and 0x1FFFF gives U+1FFFF.
    char code[16];
    (void)std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character.codePoint));
    return std::string(code) + ", which XML cannot carry";
}

// What one left-out finding of a kind is, for the count at the end.
const char* Counted(FindingKind kind) {
    // Each phrase follows a number and "more" in Take, as in "3 more names are not valid UTF-8",
    // so it has to read as a plural. A kind without a phrase here falls to the default.
    switch (kind) {
    case FindingKind::kNoExtension: return "structure files have no extension";
    case FindingKind::kUncarriableText: return "texts hold a character that XML cannot carry";
    case FindingKind::kNameNotUtf8: return "names are not valid UTF-8";
    case FindingKind::kEmptyPartName: return "part files get an empty part name";
    default: return "findings of the same kind";
    }
}

} // namespace

void ScanFindings::Add(FindingKind kind, const OXEUnicodeString* entry, std::string message) {
    const bool cause = IsCause(kind);
    // Counted before the limit is applied, so HasCause and HasWarning also reflect findings that
    // are left out.
    ++(cause ? causes_ : warnings_);
    // The counter goes on past the limit, since Take works out the number left out from it.
    if (++seen_[static_cast<std::size_t>(kind)] > kMostFindingsOfAKind) return;
    // A null entry, for a finding about the whole folder, becomes an empty name.
    findings_.push_back({kind, cause,
                         entry != nullptr ? std::string(entry->NarrowView()) : std::string(),
                         std::move(message)});
}

void ScanFindings::NoExtension(const OXEUnicodeString& entry) {
    Add(FindingKind::kNoExtension, &entry,
        "structure file " + Quoted(entry) +
            " has no extension, so the FileRef written for it names no File element");
}

void ScanFindings::UncarriableName(const OXEUnicodeString& entry, UncarriableCharacter character) {
    Add(FindingKind::kUncarriableText, &entry,
        "the name of " + Quoted(entry) + " holds " + Uncarriable(character) +
            ": the document would name another file, with U+FFFD in its place");
}

// Gives the name in two readings: NarrowView's, as in the other findings, and View's, which is the
// one the document would carry.
void ScanFindings::NameNotUtf8(const OXEUnicodeString& entry) {
    Add(FindingKind::kNameNotUtf8, &entry,
        "the name of " + Quoted(entry) +
            " is not valid UTF-8: the document would name another file, '" +
            std::string(entry.View()) + "', its bytes read as Windows-1252");
}

void ScanFindings::UncarriableMetadata(const char* field, const OXEUnicodeString& source,
                                       UncarriableCharacter character) {
    // Compares the text, not the pointer. Only the UniqueID gets the extra clause about the
    // integrity key.
    const bool key = std::string_view(field) == "UniqueID";
    Add(FindingKind::kUncarriableText, &source,
        std::string("the ") + field + " from " + Quoted(source) + " holds " +
            Uncarriable(character) + ": the document would hold U+FFFD in its place" +
            (key ? ", and its integrity key could not be recomputed from it" : ""));
}

void ScanFindings::NoStructureFile() {
    Add(FindingKind::kNoStructureFile, nullptr,
        "the folder holds no assembly or part file, so the document's rootRefs names no Product");
}

void ScanFindings::MetadataUnreadable(const OXEUnicodeString& entry,
                                      const std::error_code& reason) {
    Add(FindingKind::kMetadataUnreadable, &entry,
        "cannot read metadata file " + Quoted(entry) + ": " + reason.message() +
            "; a document leaves out what it holds");
}

void ScanFindings::NoUniqueId() {
    Add(FindingKind::kNoUniqueId, nullptr,
        "the metadata gives no UniqueID, so the document's identifiers begin with \"_\" and "
        "collide with those of other components");
}

void ScanFindings::EmptyPartName(const OXEUnicodeString& entry) {
    Add(FindingKind::kEmptyPartName, &entry,
        "part file " + Quoted(entry) + " gets an empty part name (its Name in the document), " +
            "as a part's name is its file name without the last " +
            std::to_string(format::kPartNameCut) + " characters");
}

std::vector<Finding> ScanFindings::Take() {
    for (std::size_t kind = 0; kind < std::size(seen_); ++kind) {
        // A count equal to the limit means that nothing was left out.
        if (seen_[kind] <= kMostFindingsOfAKind) continue;
        const auto k = static_cast<FindingKind>(kind);
        // Pushed directly, because Add would count this line as a finding and then drop it, its
        // kind being over the limit.
        findings_.push_back(
            {k, IsCause(k), std::string(),
             std::to_string(seen_[kind] - kMostFindingsOfAKind) + " more " + Counted(k)});
    }
    // Returning a member would copy it without the move. The counters stay, so HasCause and
    // HasWarning still answer afterwards.
    return std::move(findings_);
}

} // namespace detail
} // namespace talvxml
