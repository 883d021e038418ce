// The comparison with the folder's conversion: both documents are read at the same pace, the
// conversion's a piece ahead; ids, references and external identifiers may differ only by the
// one shift of a builder's later run, everything else must be equal.
#include "FolderComparison.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "Conversion.h"
#include "ConversionRun.h"
#include "FormRecognizer.h"
#include "FormatNames.h"
#include "IdentifierSets.h"
#include "Problems.h"
#include "SystemFiles.h"
#include "TraceMute.h"
#include "Utf8Path.h"

namespace talvxml::verify {

namespace fs = std::filesystem;

namespace {

// The differences listed before the comparison stops.
constexpr std::size_t kDifferenceLimit = 10;

std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A number of at most 18 digits, or false.
bool Number(std::string_view digits, long long& value) {
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 18) return false;
    value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    if (negative) value = -value;
    return true;
}

// Where two texts that may look alike differ (letters composed one way and the other, a
// character that shows as another): from their first differing byte, a few bytes of each in
// hexadecimal; "" when both are ASCII, which shows as it is.
std::string WhereTheBytesDiffer(std::string_view mine, std::string_view theirs) {
    const auto ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(mine) && ascii(theirs)) return {};
    std::size_t at = 0;
    while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at]) ++at;
    const auto hex = [&](std::string_view text) {
        constexpr char kDigits[] = "0123456789abcdef";
        std::string out;
        for (std::size_t i = at; i < text.size() && i < at + 6; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (!out.empty()) out += ' ';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 15];
        }
        return out.empty() ? std::string("the end") : "'" + out + "'";
    };
    return "; they differ from byte " + std::to_string(at + 1) + " on: " + hex(mine) + " here, " +
           hex(theirs) + " there";
}

} // namespace

void FolderComparison::Recorder::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    Record record;
    record.start = true;
    record.name.assign(View(tag.name));
    record.line = stream.ElementLine();
    for (const XmlAttribute& attribute : tag.attributes) {
        record.attributes.emplace_back(std::string(View(attribute.name)), attribute.value);
    }
    records_.push_back(std::move(record));
}

void FolderComparison::Recorder::OnEnd(XmlStream& stream, std::string_view text, bool leaf) {
    Record record;
    record.name.assign(View(stream.Name()));
    record.text.assign(text);
    record.leaf = leaf;
    record.line = stream.ElementLine();
    records_.push_back(std::move(record));
}

FolderConversion::FolderConversion(const std::string& folder, bool documentInFolder) {
    const auto fail = [&](const std::string& why) {
        failure_ =
            "the document cannot be compared with the conversion of " + Quoted(folder) + ": " + why;
    };
    std::string why;
    const std::string scratch = MakePrivateTemporaryFolder("talvxml-verify-", why);
    if (scratch.empty()) {
        fail("no temporary folder can be made: " + why);
        return;
    }
    scratch_ = PathFromUtf8(scratch);
    std::error_code error;
    const fs::path output = scratch_ / "out";
    fs::create_directory(output, error);
    if (error) {
        fail("no temporary folder can be made");
        return;
    }

    // Converted as convertIntoTALVXML does, with the findings of the scan, and never from a
    // folder whose entries changed meanwhile. A document in the folder itself is no part of the
    // component: the conversion leaves it out of the listing with the converter's temporary
    // files, as a conversion into the folder does.
    ConversionOptions options;
    options.keepRejected = true;
    options.deferCommit = true;
    const TraceMute mute; // the host's trace shows its own conversions only
    ConversionResult result =
        detail::ConvertFolder(folder, Utf8FromPath(output), options, documentInFolder);
    if (!result.ok()) {
        fail(result.reason);
        return;
    }
    for (const Finding& finding : result.findings) {
        // The document of such a folder names another file, or carries another text, than the
        // folder holds: the document is the conversion's, but an importer would not find
        // what it names. (The other causes leave references that the document checks report.)
        if (finding.kind == FindingKind::kUncarriableText ||
            finding.kind == FindingKind::kNameNotUtf8) {
            causes_.push_back(
                "the conversion of " + Quoted(folder) +
                " has a cause an importer rejects its document for: " + finding.message);
        }
    }
    pending_ = std::move(result.pending);
    document_ = pending_.TemporaryPath();
    if (document_.empty()) fail("the conversion left no document");
    folder_ = folder;
    uniqueId_ = std::move(result.uniqueId);
}

FolderMetadata FolderConversion::Metadata() const {
    FolderMetadata metadata;
    metadata.folder = folder_;
    if (!failure_.empty()) return metadata;
    // The unique identifier as the metadata reader gave it to the run (a value of a line, so in
    // UTF-8 whatever the line's bytes), the creation time as the run wrote it.
    DocumentSource source = DocumentSource::File(document_, UINT64_MAX);
    std::string error;
    metadata.read = source.Open(error) && WrittenTimeCreated(source, metadata.timeCreated);
    metadata.uniqueId = uniqueId_;
    return metadata;
}

FolderConversion::~FolderConversion() {
    Remove();
}

void FolderConversion::Remove() {
    pending_.Discard();
    if (scratch_.empty()) return;
    std::error_code error;
    if (fs::remove_all(scratch_, error) != static_cast<std::uintmax_t>(-1) && !error) {
        scratch_.clear();
    }
}

FolderComparison::FolderComparison(XmlStream& document, ProblemSink& problems, std::string folder,
                                   std::unique_ptr<FolderConversion> conversion)
    : document_(document),
      problems_(problems),
      folder_(std::move(folder)),
      words_(document),
      conversion_(std::move(conversion)) {
    active_ = Open();
}

FolderComparison::~FolderComparison() {
    reading_.reset(); // its file closed before its folder goes
}

bool FolderComparison::Open() {
    if (!conversion_->Failure().empty()) {
        problems_.Add(0, "", conversion_->Failure());
        return false;
    }
    for (const std::string& cause : conversion_->Causes()) problems_.Add(0, "", cause);
    reading_ =
        std::make_unique<PulledReading>(DocumentSource::File(conversion_->Document(), UINT64_MAX));
    recorder_ = std::make_unique<Recorder>(records_);
    reading_->Stream().AddReader(recorder_.get());
    std::string why;
    if (!reading_->Open(why)) {
        problems_.Add(0, "",
                      "the document cannot be compared with the conversion of " + Quoted(folder_) +
                          ": " + why);
        return false;
    }
    // The open document is read through its descriptor: the folder goes now, so that a signal
    // that ends the process during the comparison leaves nothing behind (where open files
    // cannot be removed, it goes at the end).
    if (OpenFilesCanBeRemoved()) conversion_->Remove();
    return true;
}

const FolderComparison::Record* FolderComparison::Next() {
    if (!reading_->Until([&] { return !records_.empty(); })) return nullptr;
    current_ = std::move(records_.front());
    records_.pop_front();
    if (current_.start && current_.name == format::kProduct) ++referenceProducts_;
    if (current_.start && current_.name == format::kFile) ++referenceFiles_;
    return &current_;
}

void FolderComparison::Differ(std::int64_t line, std::string_view path, std::string_view message) {
    problems_.Add(line, path, message);
    if (++differences_ == kDifferenceLimit) {
        problems_.Add(0, "",
                      "the comparison with the conversion of " + Quoted(folder_) +
                          " stopped after " + std::to_string(kDifferenceLimit) + " differences");
        active_ = false;
    }
}

void FolderComparison::Stop(std::int64_t line, std::string_view path, std::string_view message) {
    problems_.Add(line, path, message);
    ++differences_;
    active_ = false;
}

std::string FolderComparison::Theirs(std::string_view value, std::int64_t referenceLine) const {
    return " differs from the conversion of " + Quoted(folder_) + ": " + Quoted(value) +
           " (its line " + std::to_string(referenceLine) + ")";
}

bool FolderComparison::SameShifted(std::string_view value, std::string_view expected) {
    const Identifier mine = ParseIdentifier(value);
    const Identifier theirs = ParseIdentifier(expected);
    long long a = 0, b = 0;
    if (mine.kind == IdKind::kNone || mine.kind != theirs.kind || !Number(mine.number, a) ||
        !Number(theirs.number, b)) {
        return value == expected;
    }
    return a == b + shift_;
}

void FolderComparison::SetShift(std::string_view value, std::string_view expected) {
    const Identifier mine = ParseIdentifier(value);
    const Identifier theirs = ParseIdentifier(expected);
    long long a = 0, b = 0;
    shiftKnown_ = true;
    shift_ =
        mine.kind == theirs.kind && Number(mine.number, a) && Number(theirs.number, b) ? a - b : 0;
    for (const Pending& p : pending_) {
        if (!SameShifted(p.value, p.expected)) {
            Differ(p.line, p.path,
                   p.what + " " + Quoted(p.value) + Theirs(p.expected, p.referenceLine));
        }
    }
    pending_.clear();
}

void FolderComparison::CompareValue(Element element, std::string_view what, std::string_view value,
                                    std::string_view expected, std::int64_t referenceLine,
                                    bool identifier) {
    bool same = value == expected;
    if (!same && identifier) {
        if (!shiftKnown_) {
            pending_.push_back({std::string(what), std::string(value), std::string(expected),
                                document_.Path(), document_.ElementLine(), referenceLine});
            return;
        }
        same = SameShifted(value, expected);
    } else if (!same && (element == Element::kIdElement || element == Element::kUniqueId)) {
        // An external identifier carries its element's number at its end.
        for (const std::string_view tail :
             {std::string_view(format::kRep3DSuffix), std::string_view()}) {
            const std::string theirs = std::string(format::kPartNumberSeparator) +
                                       referenceGroupNumber_ + std::string(tail);
            if (EndsWith(expected, theirs)) {
                const std::string mine =
                    std::string(expected.substr(0, expected.size() - theirs.size())) +
                    std::string(format::kPartNumberSeparator) + groupNumber_ + std::string(tail);
                same = value == mine;
                break;
            }
        }
    }
    if (!same) {
        Differ(document_.ElementLine(), document_.Path(),
               std::string(what) + " " + Quoted(value) + Theirs(expected, referenceLine) +
                   WhereTheBytesDiffer(value, expected));
    }
}

void FolderComparison::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    if (stream.Depth() == 1) namespace_ = tag.uri;
    open_.Start(words_, tag.name, tag.uri, namespace_);
    const Element element = open_.Current();
    if (stream.Depth() == 3 && element == Element::kProduct) ++products_;
    if (stream.Depth() == 2 && element == Element::kFile) ++files_;
    if (!active_) return;
    const std::string_view name = View(tag.name);
    const Record* theirs = Next();
    if (theirs == nullptr || !theirs->start) {
        Stop(stream.ElementLine(), stream.Path(),
             std::string(name) + " is not in the conversion of " + Quoted(folder_) +
                 (theirs != nullptr ? ": there " + theirs->name + " (its line " +
                                          std::to_string(theirs->line) + ") has no more elements"
                                    : ""));
        return;
    }
    if (theirs->name != name) {
        Stop(stream.ElementLine(), stream.Path(),
             std::string(name) + " stands where the conversion of " + Quoted(folder_) + " has " +
                 theirs->name + " (its line " + std::to_string(theirs->line) + ")");
        return;
    }
    if (stream.Depth() == 1) return; // the root's attributes are the document checks'
    bool sameNames = theirs->attributes.size() == tag.attributes.size();
    for (std::size_t i = 0; sameNames && i < tag.attributes.size(); ++i) {
        sameNames = theirs->attributes[i].first == View(tag.attributes[i].name);
    }
    if (!sameNames) {
        Differ(stream.ElementLine(), stream.Path(),
               "the attributes of " + std::string(name) +
                   " differ from those in the conversion of " + Quoted(folder_) + " (its line " +
                   std::to_string(theirs->line) + ")");
        return;
    }
    const auto referenceValue = [&](std::string_view attribute) -> std::string {
        for (const auto& [n, v] : theirs->attributes) {
            if (n == attribute) return v;
        }
        return {};
    };
    if (element == Element::kProduct || element == Element::kRep3DAggr) {
        const XmlAttribute* id = tag.Attribute(words_.id);
        const std::string expected = referenceValue(format::kId);
        const std::string_view value = id != nullptr ? id->value : "";
        groupNumber_.assign(ParseIdentifier(value).number);
        referenceGroupNumber_.assign(ParseIdentifier(expected).number);
        if (!shiftKnown_ && element == Element::kProduct) SetShift(value, expected);
    }
    if (element == Element::kInfo) {
        const XmlAttribute* info = tag.Attribute(words_.infoName);
        infoName_.assign(info != nullptr ? info->value : "");
    }
    for (const XmlAttribute& attribute : tag.attributes) {
        const std::string_view attributeName = View(attribute.name);
        const std::string expected = referenceValue(attributeName);
        bool identifier = false;
        if (attribute.name == words_.id || attribute.name == words_.rootRefs) {
            identifier = true;
        } else if (element == Element::kInfo && attribute.name == words_.infoValue) {
            // The creation time and the key are checked against the folder's metadata.
            if (infoName_ == format::kTimeCreatedInfo || infoName_ == format::kIntegrityKeyInfo) {
                continue;
            }
            identifier = infoName_ == format::kSourceObjectRefInfo;
        }
        // An Info entry's value is named by the entry.
        const std::string_view what =
            element == Element::kInfo && attribute.name == words_.infoValue
                ? std::string_view(infoName_)
                : attributeName;
        CompareValue(element, what, attribute.value, expected, theirs->line, identifier);
    }
}

void FolderComparison::OnEnd(XmlStream& stream, std::string_view text, bool leaf) {
    const Element element = open_.Current();
    open_.End();
    if (!active_) return;
    const std::string_view name = View(stream.Name());
    const Record* theirs = Next();
    if (theirs == nullptr || theirs->start) {
        Stop(stream.ElementLine(), stream.Path(),
             std::string(name) + " ends where the conversion of " + Quoted(folder_) +
                 (theirs != nullptr ? " has a further " + theirs->name + " (its line " +
                                          std::to_string(theirs->line) + ")"
                                    : " has ended"));
        return;
    }
    if (!leaf || !theirs->leaf) return;
    const bool identifier = element == Element::kOwned || element == Element::kFileRef;
    CompareValue(element, name, text, theirs->text, theirs->line, identifier);
}

void FolderComparison::Finish(bool stopped) {
    if (reading_ == nullptr || stopped) return;
    if (active_ && !shiftKnown_ && !pending_.empty()) {
        // No Product: rootRefs alone shows the counter.
        const Pending first = pending_.front();
        SetShift(first.value, first.expected);
    }
    if (active_ && Next() != nullptr) {
        Stop(0, "", "the document ends before the conversion of " + Quoted(folder_) + " does");
    }
    if (differences_ == 0) return;
    while (Next() != nullptr) {
    }
    if (products_ != referenceProducts_ || files_ != referenceFiles_) {
        problems_.Add(0, "",
                      "the document has " + std::to_string(products_) + " Products and " +
                          std::to_string(files_) + " Files; the conversion of " + Quoted(folder_) +
                          " has " + std::to_string(referenceProducts_) + " and " +
                          std::to_string(referenceFiles_));
    }
}

} // namespace talvxml::verify
