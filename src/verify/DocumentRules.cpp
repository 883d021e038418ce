// The document checks of one pass: the header, each list entry against the header and its
// neighbours, ids and references in number sets, and the integrity key at the end.
#include "DocumentRules.h"

#include <algorithm>
#include <utility>

#include "BuildSettings.h"
#include "ExternalIdentifier.h"
#include "FormatNames.h"
#include "IntegrityKey.h"
#include "MetadataReader.h"
#include "OXEUnicodeString.h"
#include "Problems.h"
#include "ReferencePlaces.h"
#include "SchemaValidation.h"

namespace talvxml::verify {

namespace {

// A null pointer and an empty string both come out as an empty view, so a caller that must tell
// "no namespace" from an empty one has to test the pointer itself, as CheckRoot does.
std::string_view View(const xmlChar* text) {
    return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

// The size is compared first because the subtraction is unsigned: a text shorter than the suffix
// would otherwise give a huge offset and make compare throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The part's external identifier suffix "_n" for the Product number `number`.
std::string NumberSuffix(std::string_view number) {
    return std::string(format::kPartNumberSeparator) + std::string(number);
}

// The result is also the entry's place in info_, so kInfoOrder and info_ must keep the same order.
// -1 stands for a name that is none of the format's; callers have to test for it before using it
// as an index.
int InfoIndex(std::string_view name) {
    for (std::size_t i = 0; i < std::size(format::kInfoOrder); ++i) {
        if (format::kInfoOrder[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Whether `uri` has the form of the format's namespace names, "http://<host>/xsd/TALVXML".
bool IsFormatNamespace(std::string_view uri) {
    constexpr std::string_view kScheme = "http://";
    constexpr std::string_view kPath = "/xsd/TALVXML";
    return uri.size() > kScheme.size() + kPath.size() && uri.substr(0, kScheme.size()) == kScheme &&
           EndsWith(uri, kPath) &&
           uri.substr(kScheme.size(), uri.size() - kScheme.size() - kPath.size()).find('/') ==
               std::string_view::npos;
}

std::string NotATime(std::string_view what, std::string_view text) {
    return std::string(what) + " " + Quoted(text) +
           " is not a time as a conversion writes one: YYYY-MM-DDThh:mm:ss.0Z, of a day that "
           "exists, from 1901-12-13T20:45:52.0Z to 2038-01-19T03:14:07.0Z (seconds since 1970 "
           "in 32 bits)";
}

std::string IdNotUnique(std::string_view id, std::string_view element) {
    return "id " + Quoted(id) + " is not unique: an earlier " + std::string(element) +
           " has it too";
}

// `quoted`: the ID text as Quoted gives it.
std::string NotExternalId(const std::string& quoted, std::string_view expected,
                          std::string_view uniqueId) {
    return "ID " + quoted + " is not the external identifier " + Quoted(expected) +
           " of the unique identifier " + Quoted(uniqueId);
}

} // namespace

// What a text of the metadata (a value of a line: "Key";value) holds that no such value can:
// "" when nothing.
std::string_view NotMetadata(std::string_view text) {
    // The first reason that applies is the one returned, and the length comes first so that the
    // searches below run over a bounded text. The returned views point at string literals, so
    // Child::Take may keep one after the text itself is gone.
    if (text.size() > kLongestMetadataText) {
        return "more bytes than any metadata line gives (a line holds at most 1 MiB)";
    }
    if (text.find('\n') != std::string_view::npos) return "a line feed, which ends a metadata line";
    if (text.find(';') != std::string_view::npos) {
        return "';', which no value of a metadata line holds (it separates the key from the value)";
    }
    if (text.find('"') != std::string_view::npos) {
        return "'\"', which the metadata reader removes from every value";
    }
    return {};
}

namespace {
// The days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // The year is counted from March, so that a leap day is the last day of its year and needs no
    // case of its own. Traced for 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306,
    // dayOfEra 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    // Division truncates towards zero, so a negative year is shifted by 399 to round down. January
    // of the year 0 becomes year -1 and must land in era -1; with era 0, yearOfEra would be
    // negative.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for
    // April, 61 for May. January and February become months 10 and 11 of the year before.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
} // namespace

bool IsTime(std::string_view text) {
    // 'd' stands for a digit and any other character for itself. The offsets used with number()
    // below (0, 5, 8, 11, 14, 17) are the places of the digit groups in this form, so the two must
    // change together.
    constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd.0Z";
    if (text.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const bool ok = kForm[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == kForm[i];
        if (!ok) return false;
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    // The seconds it stands for, written again as the metadata reader writes them: a day or
    // an hour that does not exist, or a time outside what 32 bits of seconds reach, is no
    // time a conversion writes.
    const std::int64_t month = number(5, 2), day = number(8, 2);
    // This only keeps the month and the day within what DaysFromCivil can take. A day such as
    // February 30 still passes here and is caught by the comparison at the end.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    const std::int64_t seconds = DaysFromCivil(number(0, 4), month, day) * 86400 +
                                 number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
    // The range is checked before the cast below, which would otherwise wrap a time outside 32
    // bits into another one.
    if (seconds < INT32_MIN || seconds > INT32_MAX) return false;
    // Writing the seconds back exposes fields that overflowed into the next unit: 2021-02-30
    // counts as 2021-03-02, and hour 24 becomes hour 00 of the next day, so in both cases the text
    // differs.
    return TimeText(static_cast<std::int32_t>(seconds)).View() == text;
}

// A return of true means a match only while `failed` is false. `failed` is set here but not
// cleared, so the caller initializes it and tests it before it uses the result.
bool KeyFits(std::string_view key, const OXEUnicodeString& timeCreated, const std::string& uniqueId,
             bool& failed) {
    OXEUnicodeString expected;
    if (ComputeIntegrityKey(timeCreated, OXEUnicodeString(uniqueId), expected) < 0) {
        failed = true;
        return true; // no other reading can be checked either
    }
    return key == expected.View();
}

// Words the success message of the key check, so `found` is the identifier that fitted the key.
// `plain` is the reading that takes the external prefixes as the scheme; when `found` differs from
// it, a mixed reading matched, and the text says so and gives the number of prefixes.
std::string KeyCheckText(const FolderMetadata* folder, const std::string& found,
                         const std::string& plain, std::string_view source, std::size_t prefixes) {
    // A component without a unique identifier is checked with none: no identifier is named.
    if (folder != nullptr && found.empty()) {
        return "without a unique identifier, as the metadata of " + Quoted(folder->folder) +
               " gives none";
    }
    if (folder != nullptr) {
        return "with the unique identifier " + Quoted(found) + " from the metadata of " +
               Quoted(folder->folder);
    }
    if (found.empty()) {
        return "without a unique identifier, as the " + std::string(source) + " ID holds none";
    }
    const std::string scheme = "\"" + std::string(format::kUniqueIdScheme) + "\"";
    const std::string prefix = "\"" + std::string(format::kExternalIdPrefix) + "\"";
    return "with the unique identifier " + Quoted(found) + " read back from the " +
           std::string(source) + " ID (" +
           (found == plain ? prefix + " as " + scheme
                           : "its " + std::to_string(prefixes) + " " + prefix + " each read as " +
                                 scheme + " or kept: this reading fits") +
           ")";
}

// Upper-case digits are refused because KeyFits compares the key with the computed text byte for
// byte.
bool IsHexKey(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Of a child only `seen` is reset; its text, line and extension keep the values of the item
// before. Code that reads a Child must therefore test `seen` first. The item's own line and
// position are left too, as StartItem sets them.
void DocumentRules::Item::Clear() {
    present = false;
    id.clear();
    external.Clear();
    for (Child& child : children) child.seen = false;
}

// `notMetadata`, `hasExtension` and `extension` are filled only when `name` is true and are stale
// otherwise. They are worked out here, from the full value, because the HeldText kept for later
// may not be the whole of it.
void DocumentRules::Child::Take(std::string_view value, std::int64_t at, bool name) {
    seen = true;
    text.Assign(value);
    line = at;
    if (!name) return;
    notMetadata = NotMetadata(value);
    const std::size_t dot = value.rfind('.');
    // A dot at the very start does not begin an extension: ".step" has none, "a.b.step" has
    // "step", and "a." has one that is empty.
    hasExtension = dot != std::string_view::npos && dot != 0;
    extension.Assign(hasExtension ? value.substr(dot + 1) : std::string_view());
}

DocumentRules::DocumentRules(XmlStream& stream, ProblemSink& problems, const FolderMetadata* folder,
                             SchemaValidation* schema)
    : stream_(stream), problems_(problems), folder_(folder), schema_(schema), words_(stream) {
    // With readable metadata the identifier is known from the start, and FinishGroup can check IDs
    // at once. Otherwise, also when a folder was given but could not be read, uniqueKnown_ stays
    // false until the identifier is read back from the assembly's ID or, at the end of the
    // structure, from the first part's.
    if (folder_ != nullptr && folder_->read) {
        uniqueKnown_ = true;
        uniqueId_ = folder_->uniqueId;
        external_ = ExternalIdOf(uniqueId_);
    }
}

void DocumentRules::Problem(std::int64_t line, std::string_view path, std::string_view message) {
    problems_.Add(line, path, message);
}

void DocumentRules::CheckMetadataText(std::string_view what, std::string_view text,
                                      std::int64_t line, const std::string& path) {
    CheckMetadataText(what, HeldText(text), NotMetadata(text), line, path);
}

// `holds` is passed in rather than worked out here, because `text` may be a shortened copy, while
// NotMetadata has to judge the full value.
void DocumentRules::CheckMetadataText(std::string_view what, const HeldText& text,
                                      std::string_view holds, std::int64_t line,
                                      const std::string& path) {
    if (!holds.empty()) {
        Problem(line, path,
                std::string(what) + " " + Quoted(text) + " comes from the metadata but holds " +
                    std::string(holds));
    }
}

void DocumentRules::CheckExternalText(std::string_view external, std::int64_t line,
                                      const std::string& path) {
    if (external.find(format::kUniqueIdScheme) != std::string_view::npos) {
        Problem(line, path,
                "ID " + Quoted(external) + " holds '" + std::string(format::kUniqueIdScheme) +
                    "', which a conversion writes as '" + std::string(format::kExternalIdPrefix) +
                    "' wherever the unique identifier has it");
    }
    CheckMetadataText(format::kIdElement, external, line, path);
}

// To be called after an insertion, with the set that may have grown. The map of reference counts
// is checked on every call too, whichever set is passed. Once the stream is stopped, Finish leaves
// out its closing checks, since they would judge incomplete sets.
void DocumentRules::Budget(const NumberSet& ids) {
    if (!ids.Full() && referenceCounts_.size() < kMostCounted) return;
    stream_.Stop(
        "more ids and references outside the numbering of a builder's counter than the "
        "checker keeps (" +
        std::to_string(NumberSet::kBudget >> 20) +
        " MiB a kind); the document is not read further");
}

void DocumentRules::ProblemHere(std::string_view message) {
    // The sink is asked first so that no path is built for a problem it will not keep; a document
    // with very many problems would otherwise pay for a path each time.
    if (!problems_.Keeps()) {
        problems_.Omit();
        return;
    }
    problems_.Add(stream_.ElementLine(), stream_.Path(), message);
}

// Builds the path from remembered positions, because the header has usually been left when the
// problem is found and stream_.Path() would name another place. Positions count from 1, so 0
// leaves out the last step and names the header itself.
std::string DocumentRules::InfoPath(std::uint64_t position) const {
    std::string path;
    stream_.AppendStep(path, words_.Name(Element::kRoot), 1);
    stream_.AppendStep(path, words_.Name(Element::kInfoHeader), headerPosition_);
    if (position > 0) stream_.AppendStep(path, words_.Name(Element::kInfo), position);
    return path;
}

// Element::kOther leaves out a step: as `element` it gives the path of ProductStructure itself.
// The child's step is always 1 because only the first child of a kind is held.
std::string DocumentRules::ItemPath(Element element, std::uint64_t position, Element child) const {
    std::string path;
    stream_.AppendStep(path, words_.Name(Element::kRoot), 1);
    stream_.AppendStep(path, words_.Name(Element::kProductStructure), structurePosition_);
    if (element != Element::kOther) stream_.AppendStep(path, words_.Name(element), position);
    if (child != Element::kOther) stream_.AppendStep(path, words_.Name(child), 1);
    return path;
}

// `name` has to be one of the names in kInfoOrder. For any other, InfoIndex gives -1, which the
// cast turns into an index far outside info_. Whether the document had the entry is told by `seen`
// in the result.
const DocumentRules::Info& DocumentRules::InfoOf(std::string_view name) const {
    return info_[static_cast<std::size_t>(InfoIndex(name))];
}

// substr shortens itself to what is there, so a document with fewer bytes than the declaration
// compares unequal and is reported like any other.
void DocumentRules::CheckDeclaration(std::string_view start) {
    if (start.substr(0, format::kDeclaration.size()) == format::kDeclaration) return;
    Problem(1, "",
            "the document does not begin with the format's XML declaration " +
                std::string(format::kDeclaration));
}

void DocumentRules::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    // Elements are recognised by the root's own namespace and not by the expected one, so a
    // document with another namespace is reported once in CheckRoot and its content is still
    // checked.
    if (stream.Depth() == 1) namespace_ = tag.uri;
    // Comes before every return below, because OnEnd closes an element in open_ for each end tag,
    // even when the document is not being checked.
    open_.Start(words_, tag.name, tag.uri, namespace_);
    if (stream.Depth() == 1) {
        active_ = open_.Current() == Element::kRoot;
        if (active_) CheckRoot(tag);
        return;
    }
    if (!active_) return;
    const Element element = open_.Current();
    const Element parent = open_.Parent();
    if (parent == Element::kRoot) {
        if (element == Element::kInfoHeader && !headerSeen_) {
            headerSeen_ = true;
            headerLine_ = stream.ElementLine();
            headerPosition_ = stream.Position();
        } else if (element == Element::kProductStructure && !structureSeen_) {
            StartStructure(tag);
        } else if (element == Element::kFile) {
            StartFile(tag);
        }
    } else if (parent == Element::kInfoHeader && element == Element::kInfo &&
               open_.GrandParent() == Element::kRoot) {
        StartInfo(tag);
    } else if (parent == Element::kProductStructure && open_.GrandParent() == Element::kRoot) {
        // Each child of ProductStructure starts outside an item, and StartItem sets inItem_ again
        // for one that counts. Without this reset, the children of a misplaced Rep3DAggr, which
        // StartRep3D turns away, would be taken for those of the item before.
        inItem_ = Element::kOther;
        if (element == Element::kProduct) StartProduct(tag);
        if (element == Element::kRep3DAggr) StartRep3D(tag);
    } else if (element == Element::kUniqueId && inItem_ != Element::kOther && parent == inItem_ &&
               stream.Depth() == 4) {
        // The External attribute is at hand only at the start tag, so UniqueID is recorded here,
        // while the other children are taken at their end tag; EndItemChild skips it for that
        // reason. A missing attribute is held as empty text.
        Item& item = inItem_ == Element::kProduct ? product_ : rep_;
        Child& child = item.Of(Element::kUniqueId);
        if (!child.seen) {
            child.seen = true;
            child.line = stream.ElementLine();
            const XmlAttribute* external = tag.Attribute(words_.external);
            item.external.Assign(external != nullptr ? external->value : std::string_view());
        }
    }
}

void DocumentRules::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    // The stream's depth still counts the ending element here: 4 is a child of a Product or
    // Rep3DAggr, 3 is an item or a child of a File, and 2 is one of the root's own children.
    if (active_) {
        const Element element = open_.Current();
        const Element parent = open_.Parent();
        if (stream.Depth() == 4 && inItem_ != Element::kOther && parent == inItem_) {
            EndItemChild(inItem_ == Element::kProduct ? product_ : rep_, inItem_, element, text);
        } else if (stream.Depth() == 3 && parent == Element::kFile &&
                   open_.GrandParent() == Element::kRoot) {
            Child& child = fileChildren_[static_cast<std::size_t>(element)];
            if (!child.seen) child.Take(text, stream.ElementLine(), element == Element::kName);
        } else if (stream.Depth() == 3 && parent == Element::kProductStructure &&
                   element == inItem_) {
            EndItem(inItem_ == Element::kProduct ? product_ : rep_, inItem_);
            inItem_ = Element::kOther;
        } else if (stream.Depth() == 2) {
            if (element == Element::kInfoHeader) EndHeader();
            if (element == Element::kProductStructure && !structureEnded_) EndStructure();
            if (element == Element::kFile) EndFile();
        }
    }
    // Stands outside the test of active_ to match the unconditional Start in OnStart; otherwise
    // the open elements would no longer agree with the stream.
    open_.End();
}

void DocumentRules::CheckRoot(const XmlStartTag& tag) {
    const std::string_view expected = settings::kNamespace;
    const std::string_view actual = View(tag.uri);
    // Stays true both for no namespace and for a different one, and only an exact match clears it.
    // The schemaLocation check below uses it too.
    bool otherNamespace = true;
    if (tag.uri == nullptr) {
        ProblemHere("the root element is in no namespace; this build expects '" +
                    std::string(expected) + "'");
    } else if (actual != expected) {
        ProblemHere("namespace " + Quoted(actual) + "; this build expects '" +
                    std::string(expected) + "'" +
                    (IsFormatNamespace(actual)
                         ? ": the document comes from a build with another namespace setting"
                         : ""));
    } else {
        otherNamespace = false;
    }
    // The namespace has already been reported above, so the schema validation is told to pass over
    // the root's declaration.
    if (otherNamespace && schema_ != nullptr) schema_->SkipRootDeclaration();

    for (const auto& [prefix, uri] : tag.namespaces) {
        if (View(prefix) == format::kXsiPrefix && View(uri) != format::kXsiNamespace) {
            ProblemHere(std::string(format::kXmlnsXsiAttribute) + " is " + Quoted(View(uri)) +
                        ", not '" + std::string(format::kXsiNamespace) + "'");
        }
    }
    // A schemaLocation is a pair: the namespace, a blank, and the place of the schema.
    const std::string location = std::string(expected) + " " + std::string(format::kSchemaFile);
    const XmlAttribute* found = nullptr;
    for (const XmlAttribute& attribute : tag.attributes) {
        if (attribute.name == words_.schemaLocation &&
            View(attribute.uri) == format::kXsiNamespace) {
            found = &attribute;
        }
    }
    // In a document with another namespace, a schemaLocation that pairs that namespace with the
    // format's schema file is accepted: it agrees with the document, and the namespace has its own
    // problem already.
    if (found == nullptr) {
        ProblemHere("the root has no " + std::string(format::kSchemaLocationAttribute) +
                    "; the format's is '" + location + "'");
    } else if (found->value != location &&
               !(otherNamespace &&
                 found->value == std::string(actual) + " " + std::string(format::kSchemaFile))) {
        ProblemHere(std::string(format::kSchemaLocationAttribute) + " is " + Quoted(found->value) +
                    ", not '" + location + "'");
    }
}

void DocumentRules::StartInfo(const XmlStartTag& tag) {
    const XmlAttribute* nameAttribute = tag.Attribute(words_.infoName);
    const XmlAttribute* valueAttribute = tag.Attribute(words_.infoValue);
    const std::string_view name = nameAttribute != nullptr ? nameAttribute->value : "";
    const std::string_view value = valueAttribute != nullptr ? valueAttribute->value : "";
    // Counts entries with unknown names too, so that EndHeader sees from the total that the header
    // holds more than the format's entries.
    ++infoCount_;
    const int index = InfoIndex(name);
    if (index < 0) return; // the schema names the wrong name
    // (The order is said only when each of the four names stands once.)
    if (infoNames_.size() < 8) infoNames_.emplace_back(name);
    Info& info = info_[static_cast<std::size_t>(index)];
    // The first entry of a name counts. A repeated one is reported and its value ignored, so later
    // comparisons have one fixed value to go by.
    if (info.seen) {
        ProblemHere("a second Info entry named " + Quoted(name));
        return;
    }
    info.seen = true;
    info.value.Assign(value);
    info.line = stream_.ElementLine();
    info.position = stream_.Position();

    if (name == format::kProviderNameInfo && value != format::kProvider) {
        ProblemHere("ProviderName is " + Quoted(value) + ", not '" +
                    std::string(format::kProvider) + "'");
    } else if (name == format::kTimeCreatedInfo) {
        // An empty time is not reported as malformed, but it is still compared with the metadata's
        // time below.
        if (!value.empty() && !IsTime(value)) ProblemHere(NotATime(name, value));
        if (folder_ != nullptr && folder_->read && value != folder_->timeCreated) {
            ProblemHere("TimeCreated " + Quoted(value) + " differs from the metadata of " +
                        Quoted(folder_->folder) + ", " + Quoted(folder_->timeCreated));
        }
    } else if (name == format::kIntegrityKeyInfo && !IsHexKey(value)) {
        ProblemHere("IntegrityKey is not 64 lower-case hexadecimal digits");
    }
}

void DocumentRules::EndHeader() {
    // A total equal to the number of names, with each of them seen, means that infoNames_ is a
    // reordering of kInfoOrder. That also makes both sequences equally long, which std::equal
    // relies on because it gets no end for the second.
    const bool eachOnce =
        infoCount_ == std::size(format::kInfoOrder) &&
        std::all_of(info_.begin(), info_.end(), [](const Info& info) { return info.seen; });
    if (!eachOnce ||
        std::equal(infoNames_.begin(), infoNames_.end(), std::begin(format::kInfoOrder))) {
        return;
    }
    std::string order;
    for (const std::string& name : infoNames_) order += (order.empty() ? "" : ", ") + name;
    Problem(headerLine_, InfoPath(0),
            "the Info entries stand in the order " + order +
                "; the format's order is TimeCreated, ProviderName, SourceObjectRef, "
                "IntegrityKey");
}

void DocumentRules::StartStructure(const XmlStartTag& tag) {
    structureSeen_ = true;
    structureLine_ = stream_.ElementLine();
    structurePosition_ = stream_.Position();
    const XmlAttribute* rootRefs = tag.Attribute(words_.rootRefs);
    hasRootRefs_ = rootRefs != nullptr;
    rootRefs_ = hasRootRefs_ ? std::string(rootRefs->value) : std::string();
    // The header is compared only if it came before the structure. A missing rootRefs counts as
    // empty text here; whether it names the right Product has to wait for EndStructure, when the
    // ids are all known.
    const Info& source = InfoOf(format::kSourceObjectRefInfo);
    if (source.seen && !source.value.Is(rootRefs_)) {
        Problem(source.line, InfoPath(source.position),
                "SourceObjectRef " + Quoted(source.value) + " differs from the rootRefs " +
                    Quoted(rootRefs_) + " of ProductStructure");
    }
}

void DocumentRules::StartProduct(const XmlStartTag& tag) {
    // Only now is it certain whether a Rep3DAggr followed the Product before, so that group is
    // judged here. It has to happen before the two items are cleared and before the count goes up.
    FinishGroup(true);
    ++productCount_;
    product_.Clear();
    rep_.Clear();
    StartItem(product_, Element::kProduct, tag, IdKind::kProduct, productIds_);
    if (productCount_ == 1) firstProductId_ = product_.id;
}

void DocumentRules::StartItem(Item& item, Element kind, const XmlStartTag& tag, IdKind idKind,
                              NumberSet& ids) {
    item.present = true;
    item.line = stream_.ElementLine();
    item.position = stream_.Position();
    const XmlAttribute* id = tag.Attribute(words_.id);
    if (id != nullptr) item.id.assign(id->value);
    inItem_ = kind;
    const Identifier shape = ParseIdentifier(item.id);
    if (shape.kind == idKind && !ids.Insert(shape.number)) {
        ProblemHere(IdNotUnique(item.id, View(words_.Name(kind))));
    }
    Budget(ids);
}

void DocumentRules::StartRep3D(const XmlStartTag& tag) {
    if (!product_.present || rep_.present) return; // out of place: the schema says so
    StartItem(rep_, Element::kRep3DAggr, tag, IdKind::kRep3D, rep3dIds_);
    const std::string expected = product_.id + std::string(format::kRep3DSuffix);
    if (rep_.id != expected) {
        ProblemHere("Rep3DAggr id " + Quoted(rep_.id) + " is not its Product's id followed by " +
                    std::string(format::kRep3DSuffix) + ", " + Quoted(expected));
    }
    // A FileRef is right for a Product without a Rep3DAggr, so the fault shows only when the
    // Rep3DAggr starts. The problem is placed back at the FileRef, with its remembered line and a
    // built path.
    const Child& fileRef = product_.Of(Element::kFileRef);
    if (fileRef.seen) {
        Problem(fileRef.line, ItemPath(Element::kProduct, product_.position, Element::kFileRef),
                "a part's Product has a FileRef; the part's file is named by its Rep3DAggr");
    }
}

void DocumentRules::EndItemChild(Item& item, Element itemKind, Element element,
                                 std::string_view text) {
    Child& child = item.Of(element);
    // Only the first child of a kind is compared, so a repeated one cannot replace the text that
    // others are measured against.
    if (child.seen || element == Element::kOther || element == Element::kUniqueId) return;
    child.Take(text, stream_.ElementLine(), element == Element::kName);
    const bool inProduct = itemKind == Element::kProduct;
    switch (element) {
    case Element::kTimeCreated: {
        const Info& header = InfoOf(format::kTimeCreatedInfo);
        if (header.seen && !header.value.Is(text)) {
            ProblemHere("TimeCreated " + Quoted(text) + " differs from the header's TimeCreated " +
                        Quoted(header.value));
        }
        break;
    }
    case Element::kName:
    case Element::kDescription:
    case Element::kTimeModified: {
        const std::string_view name = View(words_.Name(element));
        // A Rep3DAggr repeats these three texts of its Product. When the Product lacks one, there
        // is nothing to compare and no problem is added here.
        if (!inProduct) {
            const Child& own = product_.Of(element);
            if (own.seen && !own.text.Is(text)) {
                ProblemHere(std::string(name) + " " + Quoted(text) +
                            " differs from its Product's " + Quoted(own.text));
            }
            break;
        }
        // Every Product carries the component's one description and modification time.
        if (element == Element::kName) break;
        const bool description = element == Element::kDescription;
        bool& firstHas = description ? firstHasDescription_ : firstHasTimeModified_;
        HeldText& first = description ? firstDescription_ : firstTimeModified_;
        // The first Product's text is checked for its form and becomes the reference; the later
        // ones are checked only for being equal to it. One bad value shared by a thousand Products
        // thus gives one problem, not a thousand.
        if (productCount_ == 1) {
            firstHas = true;
            first.Assign(text);
            if (description) {
                CheckMetadataText(name, text, stream_.ElementLine(), stream_.Path());
            } else if (!text.empty() && !IsTime(text)) {
                ProblemHere(NotATime(name, text));
            }
        } else if (firstHas && !first.Is(text)) {
            ProblemHere(std::string(name) + " " + Quoted(text) +
                        " differs from the first Product's " + Quoted(first));
        }
        break;
    }
    case Element::kIdElement:
        // The ID text is also kept in a string of its own, because the identifier may be read back
        // from it and that needs all of it. The first Product's has to last until the end of the
        // structure. Nothing here empties productIdText_ for a Product without an ID, so `seen`
        // must be tested before it is used.
        if (inProduct && productCount_ == 1) {
            firstHasIdText_ = true;
            firstIdText_.assign(text);
            firstIdLine_ = child.line;
        } else if (inProduct) {
            productIdText_.assign(text);
        }
        break;
    case Element::kOwned: {
        if (inProduct) break;
        if (text != product_.id) {
            ProblemHere("Owned " + Quoted(text) +
                        " is not the id of the Product just before this Rep3DAggr, " +
                        Quoted(product_.id));
            // The Product named may still follow, so whether it exists is left open: EndStructure
            // compares these numbers with all the ids and passes on those that match none.
            const Identifier shape = ParseIdentifier(text);
            if (shape.kind == IdKind::kProduct) ownedElsewhere_.Insert(shape.number);
            Budget(ownedElsewhere_);
        }
        break;
    }
    case Element::kFileRef: {
        const Identifier shape = ParseIdentifier(text);
        if (shape.kind != IdKind::kFile) break;
        // Counts in two stages, so that a File referenced once needs no entry in the map. For
        // number 7, the first FileRef enters referenced_, the second enters referencedAgain_ and
        // sets the count to 2, and the third raises it to 3. StartFile reads the sets in the
        // reverse order.
        const bool first = referenced_.Insert(shape.number);
        Budget(referenced_);
        if (first) break;
        const std::string number(shape.number);
        if (referencedAgain_.Insert(number)) {
            referenceCounts_[number] = 2;
        } else {
            ++referenceCounts_[number];
        }
        Budget(referencedAgain_);
        break;
    }
    default: break;
    }
}

// Waits for the end of the item, so that ID and UniqueID may come in either order. A missing ID is
// compared as empty text, which an absent External attribute equals.
void DocumentRules::EndItem(const Item& item, Element kind) {
    const Child& unique = item.Of(Element::kUniqueId);
    if (!unique.seen) return;
    const Child& id = item.Of(Element::kIdElement);
    const HeldText none;
    const HeldText& idText = id.seen ? id.text : none;
    if (!(item.external == idText)) {
        Problem(
            unique.line, ItemPath(kind, item.position, Element::kUniqueId),
            "UniqueID External " + Quoted(item.external) + " differs from ID " + Quoted(idText));
    }
}

void DocumentRules::FinishGroup(bool productFollows) {
    // A group is a Product with the Rep3DAggr that may follow it. The first Product finds no group
    // before it and passes through here without effect.
    if (!product_.present) return;
    // Part IDs carry a number only in a list of several Products. When the first group is finished
    // because a second Product starts, the count is still 1, and productFollows supplies the
    // answer.
    const bool multiple = productCount_ > 1 || productFollows;
    bool assembly = false;
    // A Product without a Rep3DAggr is the assembly. Only the first one counts as such; a further
    // one is reported and then has its ID checked like a part's.
    if (!rep_.present) {
        if (!assemblySeen_) {
            assembly = true;
            assemblySeen_ = true;
            assemblyId_ = product_.id;
            if (!product_.Of(Element::kFileRef).seen) {
                Problem(product_.line, ItemPath(Element::kProduct, product_.position),
                        "Product " + Quoted(product_.id) +
                            " has neither a FileRef nor a Rep3DAggr after it");
            }
            const Child& name = product_.Of(Element::kName);
            if (name.seen) {
                CheckMetadataText(format::kName, name.text, name.notMetadata, name.line,
                                  ItemPath(Element::kProduct, product_.position, Element::kName));
            }
            const Child& id = product_.Of(Element::kIdElement);
            if (id.seen) {
                CheckExternalText(
                    ProductIdText(), id.line,
                    ItemPath(Element::kProduct, product_.position, Element::kIdElement));
            }
            if (!uniqueKnown_) {
                // The unique identifier is read back from the assembly's ID.
                external_ = id.seen ? ProductIdText() : std::string();
                uniqueId_ = PlainReadBack(external_);
                uniqueKnown_ = true;
                keySource_ = "assembly's";
                // Parts before the assembly were compared only with each other. If they agreed on
                // a prefix and it is the assembly's ID, they are right and need no second look.
                // Otherwise the second reading checks the Products before this position again;
                // those after it are checked directly in this pass.
                if (partsUnchecked_ && (!prefix_.Is(external_) || recheck_)) {
                    deferred_.recheckIds = true;
                    deferred_.recheckBefore = product_.position;
                }
            }
        } else {
            Problem(product_.line, ItemPath(Element::kProduct, product_.position),
                    "Product " + Quoted(product_.id) +
                        " is a second Product without a Rep3DAggr; only the assembly's has none");
        }
    }
    // uniqueKnown_ may have become true just above, so an assembly whose own ID supplied the
    // identifier also goes through the full check.
    if (uniqueKnown_) {
        CheckExternalIds(assembly, multiple);
    } else {
        NoteUncheckedPart(multiple);
    }
    product_.present = false;
    rep_.present = false;
}

void DocumentRules::CheckExternalIds(bool assembly, bool multiple) {
    // With external identifier E and a Product numbered 3, a part's ID must be E_3 and its
    // Rep3DAggr's must be E_3 followed by kRep3DSuffix. The assembly, or the only Product of a
    // list, has plain E.
    std::string expected = external_;
    if (!assembly && multiple) {
        const Identifier shape = ParseIdentifier(product_.id);
        if (shape.kind != IdKind::kProduct) return; // the schema reports the id
        expected += NumberSuffix(shape.number);
    }
    const Child& id = product_.Of(Element::kIdElement);
    if (id.seen && ProductIdText() != expected) {
        Problem(id.line, ItemPath(Element::kProduct, product_.position, Element::kIdElement),
                NotExternalId(Quoted(ProductIdText()), expected, uniqueId_));
    }
    const Child& repId = rep_.Of(Element::kIdElement);
    if (rep_.present && repId.seen) {
        const std::string repExpected = expected + std::string(format::kRep3DSuffix);
        if (!repId.text.Is(repExpected)) {
            Problem(repId.line, ItemPath(Element::kRep3DAggr, rep_.position, Element::kIdElement),
                    NotExternalId(Quoted(repId.text), repExpected, uniqueId_));
        }
    }
}

void DocumentRules::NoteUncheckedPart(bool multiple) {
    // A part before the assembly: its identifier must be the first part's prefix followed by its
    // own number; whether the prefix is the assembly's is known when the assembly comes.
    partsUnchecked_ = true;
    // Nothing is reported from here on, as the expected text is not known yet; a mismatch only
    // sets recheck_. Parts 1 and 2 with IDs A_1 and A_2 both leave the prefix A and agree; a part
    // 3 with the ID A_5 does not end in _3 and asks for a recheck.
    const Identifier shape = ParseIdentifier(product_.id);
    if (shape.kind != IdKind::kProduct) return;
    const Child& id = product_.Of(Element::kIdElement);
    const std::string_view text = id.seen ? std::string_view(ProductIdText()) : std::string_view();
    std::string_view prefix = text;
    if (multiple) {
        const std::string suffix = NumberSuffix(shape.number);
        if (!EndsWith(text, suffix)) {
            recheck_ = true;
            return;
        }
        prefix.remove_suffix(suffix.size());
    }
    const Child& repId = rep_.Of(Element::kIdElement);
    if (rep_.present && repId.seen &&
        !repId.text.Is(std::string(text) + std::string(format::kRep3DSuffix))) {
        recheck_ = true;
    }
    // The first usable part sets the prefix for the others. Comparing each with this one text is
    // enough, so no list of parts has to be kept.
    if (!prefixSet_) {
        prefixSet_ = true;
        prefix_.Assign(prefix);
    } else if (!prefix_.Is(prefix)) {
        recheck_ = true;
    }
}

void DocumentRules::ReadBackFromFirstProduct() {
    // Without an assembly the unique identifier is the first part's ID without its "_n" (the
    // whole ID when the list held one file).
    std::string external = firstHasIdText_ ? firstIdText_ : std::string();
    // In a list of several, the first part's ID ends in its own number, and cutting that off gives
    // the identifier: E_1 of Product 1 gives E. With a single Product the ID is taken whole.
    if (productCount_ > 1) {
        const Identifier shape = ParseIdentifier(firstProductId_);
        const std::string suffix =
            shape.kind == IdKind::kProduct ? NumberSuffix(shape.number) : std::string();
        // An id that is no Product id gives an empty suffix, and every text ends in that, so it
        // has to be refused explicitly. Otherwise the number would stay in the identifier and the
        // key would be blamed.
        if (suffix.empty() || !EndsWith(external, suffix)) {
            Problem(firstIdLine_, ItemPath(Element::kProduct, 1, Element::kIdElement),
                    "the integrity key cannot be checked: ID " + Quoted(external) +
                        " does not end in its number " + Quoted(suffix));
            // uniqueKnown_ stays false as well; CheckKey then returns without a second message
            // about the same cause.
            keyUncheckable_ = true;
            return;
        }
        external.resize(external.size() - suffix.size());
    }
    CheckExternalText(external, firstIdLine_, ItemPath(Element::kProduct, 1, Element::kIdElement));
    external_ = external;
    uniqueId_ = PlainReadBack(external_);
    uniqueKnown_ = true;
    keySource_ = "first part's";
    // Without an assembly there is no position that ends the unchecked parts, so the largest value
    // makes the second reading cover every Product.
    if (partsUnchecked_ && (!prefix_.Is(external_) || recheck_)) {
        deferred_.recheckIds = true;
        deferred_.recheckBefore = UINT64_MAX;
    }
}

void DocumentRules::EndStructure() {
    // The last group has no Product after it to close it. It comes first because it may be the
    // assembly, which supplies the identifier, and that decides whether the first part has to be
    // read below.
    FinishGroup(false);
    structureEnded_ = true;
    // The Product ids are complete now, so a number missing from them names nothing. Only the
    // numbers go into deferred_; the second reading finds the places that hold them and reports
    // each with its own line.
    ownedElsewhere_.ForEachNotIn(
        productIds_, [&](const std::string& number) { deferred_.danglingProducts.Insert(number); });
    if (!uniqueKnown_ && productCount_ > 0) ReadBackFromFirstProduct();
    if (deferred_.recheckIds) { // only the second reading's checks of the IDs need them
        deferred_.external = external_;
        deferred_.uniqueId = uniqueId_;
    }
    deferred_.multiple = productCount_ > 1;

    if (!hasRootRefs_) return;
    const Identifier root = ParseIdentifier(rootRefs_);
    if (root.kind != IdKind::kProduct) return; // the schema reports its form
    const std::string path = ItemPath(Element::kOther, 0);
    if (!productIds_.Contains(root.number)) {
        Problem(structureLine_, path, "rootRefs " + Quoted(rootRefs_) + " is the id of no Product");
        return;
    }
    // The root is the assembly's Product wherever it stands in the list, and the first Product
    // when there is no assembly. The two cases above have already dealt with a malformed rootRefs
    // and with one that names no Product.
    const std::string& rootId = assemblySeen_ ? assemblyId_ : firstProductId_;
    if (rootId != rootRefs_) {
        Problem(structureLine_, path,
                "rootRefs " + Quoted(rootRefs_) + " names a part; the root is " +
                    (assemblySeen_ ? "the assembly's Product " : "the first Product ") +
                    Quoted(rootId));
    }
}

void DocumentRules::StartFile(const XmlStartTag& tag) {
    filePosition_ = stream_.Position();
    // Only the marks are reset, so the texts of the File before stay in place until they are
    // replaced; EndFile therefore looks at `seen` before each text.
    for (Child& child : fileChildren_) child.seen = false;
    const XmlAttribute* idAttribute = tag.Attribute(words_.id);
    const std::string_view id = idAttribute != nullptr ? idAttribute->value : "";
    const Identifier shape = ParseIdentifier(id);
    if (shape.kind != IdKind::kFile) return; // the schema reports it
    if (!fileIds_.Insert(shape.number)) ProblemHere(IdNotUnique(id, format::kFile));
    Budget(fileIds_);
    std::uint64_t count = 0;
    // The counts are final only when the structure has been read before the Files. The set of
    // repeated numbers is asked first, because such a number is in referenced_ as well and would
    // otherwise count as 1.
    if (referencedAgain_.Contains(shape.number)) {
        count = referenceCounts_[std::string(shape.number)];
    } else if (referenced_.Contains(shape.number)) {
        count = 1;
    }
    if (count == 0) {
        ProblemHere("no FileRef names File " + Quoted(id));
    } else if (count > 1) {
        ProblemHere(std::to_string(count) + " FileRefs name File " + Quoted(id) +
                    "; each structure file has its own");
    }
}

void DocumentRules::EndFile() {
    const auto child = [&](Element e) -> const Child& {
        return fileChildren_[static_cast<std::size_t>(e)];
    };
    const auto path = [&](Element e) {
        std::string text;
        stream_.AppendStep(text, words_.Name(Element::kRoot), 1);
        stream_.AppendStep(text, words_.Name(Element::kFile), filePosition_);
        stream_.AppendStep(text, words_.Name(e), 1);
        return text;
    };
    const Child& name = child(Element::kName);
    // Location and Format are both judged against Name, so without it there is nothing to say
    // here. Waiting for the File's end lets the children come in any order.
    if (!name.seen) return;
    const Child& location = child(Element::kLocation);
    if (location.seen && !(location.text == name.text)) {
        Problem(location.line, path(Element::kLocation),
                "Location " + Quoted(location.text) + " differs from Name " + Quoted(name.text));
    }
    const Child& format = child(Element::kFormat);
    // A name without an extension gives only this one problem; comparing Format with nothing would
    // add a second for the same cause.
    if (!name.hasExtension) {
        Problem(name.line, path(Element::kName), "Name " + Quoted(name.text) + " has no extension");
    } else if (format.seen && !(format.text == name.extension)) {
        Problem(format.line, path(Element::kFormat),
                "Format " + Quoted(format.text) + " is not the extension of " + Quoted(name.text));
    }
}

void DocumentRules::Finish() {
    if (!active_ || stream_.Stopped()) return; // nothing more can be said of a document cut short
    // Files may come after the FileRefs that name them, so this waits for the end of the document.
    // As with the Products, only the numbers are kept, and the second reading reports the places.
    referenced_.ForEachNotIn(
        fileIds_, [&](const std::string& number) { deferred_.danglingFiles.Insert(number); });
    CheckKey();
}

void DocumentRules::CheckKey() {
    if (folder_ != nullptr && !folder_->read) {
        Problem(0, "", "the integrity key cannot be checked: " + folder_->failure);
        return;
    }
    if (folder_ == nullptr) {
        if (productCount_ == 0) {
            Problem(0, "",
                    "the integrity key cannot be checked: the document has no Product to read "
                    "the unique identifier back from; give the component folder");
            return;
        }
        // An uncheckable key was reported when the first part's ID was read, so nothing is added
        // here.
        if (keyUncheckable_ || !uniqueKnown_) return;
    }
    const Info& key = InfoOf(format::kIntegrityKeyInfo);
    if (!key.seen) return;
    const Info& created = InfoOf(format::kTimeCreatedInfo);
    const HeldText none;
    const HeldText& timeCreated = created.seen ? created.value : none;
    // A missing TimeCreated enters the key as empty text, so the key is still checked.
    const OXEUnicodeString time(std::string(timeCreated.Whole()));
    // A value longer than a key or a time is neither: no key fits it.
    const bool whole = key.value.IsWhole() && timeCreated.IsWhole();
    bool digestFailed = false;
    // `whole` is tested first, so for a value that was cut short no digest is computed and no
    // reading fits.
    const auto fits = [&](const std::string& uniqueId) {
        return whole && KeyFits(key.value.Whole(), time, uniqueId, digestFailed);
    };
    const std::string scheme = "\"" + std::string(format::kUniqueIdScheme) + "\"";
    const std::string prefix = "\"" + std::string(format::kExternalIdPrefix) + "\"";
    // Without the folder, the unique identifier is one of the readings of the external one.
    const std::size_t prefixes = folder_ == nullptr ? ExternalPrefixCount(external_) : 0;
    std::string found;
    // With the folder there is one identifier to try. Without it, each external prefix may stand
    // for the scheme or for itself, so an ID with two prefixes has four readings; `found` receives
    // the one that fits.
    const bool matched =
        folder_ != nullptr ? fits(uniqueId_) : FindReadBack(external_, fits, found);
    // Must come before the test of `matched`: KeyFits answers true when the digest fails, which
    // ends the search but is no match.
    if (digestFailed) {
        Problem(key.line, InfoPath(key.position),
                "the integrity key cannot be checked: the digest failed");
        return;
    }
    if (matched) {
        keyCheck_ = KeyCheckText(folder_, folder_ != nullptr ? uniqueId_ : found, uniqueId_,
                                 keySource_, prefixes);
        return;
    }
    // Stays empty when a folder was given, since `prefixes` is 0 then and no other reading was
    // tried.
    std::string readings;
    if (prefixes > 0) {
        readings = "; nor is it the key of another reading of the ID's " +
                   std::to_string(prefixes) + " " + prefix + " as " + scheme + " or as they stand";
        if (prefixes > kMostReadBackChoices) {
            readings += " (the first " + std::to_string(kMostReadBackChoices) +
                        " read both ways, the others as " + scheme + "; give the component folder)";
        }
    }
    Problem(key.line, InfoPath(key.position),
            "IntegrityKey is not the key of TimeCreated " + Quoted(timeCreated) +
                " and the unique identifier " + Quoted(uniqueId_) +
                (folder_ != nullptr
                     ? " (the folder's metadata changed, or the document comes from a build "
                       "with another integrity constant)"
                     : " (the document was changed, or it comes from a build with another "
                       "integrity constant)") +
                readings);
}

// These rules run over the document a second time, with what the first pass could only know at its
// end: numbers that name nothing, IDs to compare again, and the line of a difference in form.
// `checks` is the result of that pass and has to be complete before this one starts.
DeferredRules::DeferredRules(XmlStream& stream, ProblemSink& problems, const DeferredChecks& checks)
    : problems_(problems), checks_(checks), words_(stream) {}

void DeferredRules::PlaceFormDifference(XmlStream& stream, bool start) {
    // A formLine of 0 means there is no difference to place. formPlaced_ makes sure it is reported
    // once, although this runs at each start and end tag.
    if (formPlaced_ || checks_.formLine == 0) return;
    const std::int64_t line = start ? stream.ElementLine() : stream.Line();
    // The first tag at or beyond the line settles the place. A start tag goes by the line of its
    // element, an end tag by the line the stream has reached.
    if (line < checks_.formLine) return;
    formPlaced_ = true;
    std::string path = stream.Path();
    if (start && line > checks_.formLine) path.resize(path.rfind('/')); // before this element
    problems_.Add(checks_.formLine, path, checks_.formDifference);
}

void DeferredRules::Finish() {
    // Catches a line that no tag reached, such as one after the root's end tag. There is no
    // element to name, so the path is empty.
    if (!formPlaced_ && checks_.formLine > 0) {
        formPlaced_ = true;
        problems_.Add(checks_.formLine, "", checks_.formDifference);
    }
}

void DeferredRules::OnStart(XmlStream& stream, const XmlStartTag& tag) {
    PlaceFormDifference(stream, true);
    if (stream.Depth() == 1) namespace_ = tag.uri;
    open_.Start(words_, tag.name, tag.uri, namespace_);
    // Only a Product changes the state below. A Rep3DAggr leaves it alone, so its children are
    // checked with the number and position of the Product before it.
    if (stream.Depth() != 3 || open_.Parent() != Element::kProductStructure) return;
    if (open_.Current() != Element::kProduct) return;
    const XmlAttribute* id = tag.Attribute(words_.id);
    const Identifier shape = ParseIdentifier(id != nullptr ? id->value : "");
    productNumbered_ = shape.kind == IdKind::kProduct;
    productNumber_.assign(shape.number);
    productPosition_ = stream.Position();
    // The comparison is strict: the assembly stands at recheckBefore itself and was checked in the
    // first pass, as were the Products after it.
    recheck_ = checks_.recheckIds && stream.Position() < checks_.recheckBefore;
}

void DeferredRules::OnEnd(XmlStream& stream, std::string_view text, bool /*leaf*/) {
    PlaceFormDifference(stream, false);
    // The elements are read before open_.End() takes the current one away, and End() comes before
    // the return, so that it runs for every end tag.
    const Element element = open_.Current();
    const Element item = open_.Parent();
    const bool inItem = stream.Depth() == 4 && open_.GrandParent() == Element::kProductStructure &&
                        (item == Element::kProduct || item == Element::kRep3DAggr);
    open_.End();
    if (!inItem) return;
    const auto here = [&](std::string_view message) {
        problems_.Add(stream.ElementLine(), stream.Path(), message);
    };
    const Identifier shape = ParseIdentifier(text);
    const Reference reference = ReferenceOf(element, item, shape.kind);
    const bool dangling = NamesNothing(checks_, reference, shape.number);
    // A FileRef that names no File gets only the message for that, so the further check of its
    // text is left out.
    if (element == Element::kFileRef && checks_.fileRefs.check && !dangling) {
        const std::string problem = checks_.fileRefs.Problem(text, productPosition_);
        if (!problem.empty()) here(problem);
    }
    if (dangling) {
        here(NamesNothingMessage(reference, text));
    } else if (element == Element::kIdElement && recheck_ && productNumbered_) {
        // Builds the same text as CheckExternalIds: identifier E, Product number 3 and several
        // Products give E_3, and a Rep3DAggr adds its suffix. No case for the assembly is needed,
        // as recheck_ is false for it.
        std::string expected = checks_.external;
        if (checks_.multiple) expected += NumberSuffix(productNumber_);
        if (item == Element::kRep3DAggr) expected += format::kRep3DSuffix;
        if (text != expected) here(NotExternalId(Quoted(text), expected, checks_.uniqueId));
    }
}

} // namespace talvxml::verify
