// The recognizer of the written form: a cursor over the document's bytes read in large chunks,
// the fixed parts made once from the format's names and the writer's own layout and escapes,
// and the rules of the full check on the few values a document holds.
#include "FormRecognizer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "DocumentRules.h"
#include "EntryKind.h"
#include "ExternalIdentifier.h"
#include "FormatNames.h"
#include "MRVSysSHA_256.h"
#include "OXEUnicodeString.h"
#include "PartName.h"
#include "Problems.h"
#include "TagGuard.h"
#include "Utf8.h"
#include "XMLPlainBytes.h"
#include "XMLSink.h"
#include "XMLStreamWriter.h"

namespace talvxml::verify {

namespace {

using xml::ByteContext;

// The bytes read at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;
// A builder's counter is an int that never passes its largest value.
constexpr std::uint64_t kLargest = INT_MAX;

// The first place where the document is not what a conversion writes.
struct NotWritten {
    std::string reason;
};

// The writer's layout, as the writer itself makes it: what stands before a start tag at each
// depth (a line end and the indentation), and what ends the document.
struct Layout {
    std::string line[4];
    std::string end;
};

Layout WritersLayout() {
    StringXMLSink sink;
    {
        XMLStreamWriter writer(sink);
        for (const char* name : {"a", "b", "c", "d", "e"})
            writer.StartElement(std::string_view(name));
        for (int i = 0; i < 5; ++i) writer.EndElement();
        writer.Finish();
    }
    Layout layout;
    const std::string& text = sink.text;
    std::size_t at = format::kDeclaration.size();
    for (int depth = 0; depth < 4; ++depth) {
        const std::size_t tag = text.find('<', at);
        layout.line[depth] = text.substr(at, tag - at);
        at = text.find('>', tag) + 1;
    }
    layout.end = text.substr(text.rfind('>') + 1);
    return layout;
}

// `text` (valid UTF-8, every character one XML carries) as the writer writes it in `context`.
std::string Escaped(std::string_view text, ByteContext context) {
    std::string out;
    out.reserve(text.size());
    const std::uint8_t plain = xml::detail::PlainClass(context);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0xEF || xml::detail::Plain(xml::detail::kClasses[byte], plain)) {
            out += c;
        } else {
            out += xml::Reference(byte);
        }
    }
    return out;
}

// The references the writer writes in `context`, each with the byte it stands for.
struct References {
    std::vector<std::pair<std::string_view, char>> each;
    explicit References(ByteContext context) {
        const std::uint8_t plain = xml::detail::PlainClass(context);
        for (unsigned byte = 1; byte < 0x80; ++byte) {
            const std::string_view reference = xml::Reference(static_cast<unsigned char>(byte));
            if (!xml::detail::Plain(xml::detail::kClasses[byte], plain) &&
                reference != xml::kReplacement) {
                each.emplace_back(reference, static_cast<char>(byte));
            }
        }
    }
};
const References kTextReferences(ByteContext::kText);
const References kValueReferences(ByteContext::kAttributeValue);

// The characters a raw text of `context` stands for.
std::string Decoded(std::string_view raw, ByteContext context) {
    if (raw.find('&') == std::string_view::npos) return std::string(raw);
    const References& references =
        context == ByteContext::kText ? kTextReferences : kValueReferences;
    std::string out;
    for (std::size_t at = 0; at < raw.size();) {
        if (raw[at] != '&') {
            out += raw[at++];
            continue;
        }
        for (const auto& [reference, byte] : references.each) {
            if (raw.compare(at, reference.size(), reference) == 0) {
                out += byte;
                at += reference.size();
                break;
            }
        }
    }
    return out;
}

// Whether the raw text `text` (element content) and the raw value `value` (an attribute's)
// stand for the same characters, without making either.
bool SameCharacters(std::string_view text, std::string_view value) {
    const auto next = [](std::string_view& raw, const References& references) {
        if (raw.front() != '&') {
            const char c = raw.front();
            raw.remove_prefix(1);
            return c;
        }
        for (const auto& [reference, byte] : references.each) {
            if (raw.starts_with(reference)) {
                raw.remove_prefix(reference.size());
                return byte;
            }
        }
        raw.remove_prefix(1);
        return '&';
    };
    while (!text.empty() && !value.empty()) {
        if (next(text, kTextReferences) != next(value, kValueReferences)) return false;
    }
    return text.empty() && value.empty();
}

// What a raw text of element content, from the metadata, holds that no metadata value can (as
// NotMetadata says of the characters): a line feed, ';' and '"' stand in such a text as they
// are, and each reference is one character.
std::string_view NotMetadataText(std::string_view raw) {
    std::size_t size = 0;
    for (std::size_t at = 0; at < raw.size(); ++size) {
        const char c = raw[at];
        if (c == '\n' || c == ';' || c == '"') {
            return "a line feed, ';' or '\"', which no value of a metadata line holds";
        }
        std::size_t length = 1;
        if (c == '&') {
            for (const auto& reference : kTextReferences.each) {
                if (raw.substr(at).starts_with(reference.first)) length = reference.first.size();
            }
        }
        at += length;
    }
    if (size > kLongestMetadataText) return "more bytes than any metadata line gives";
    return {};
}

std::string Decimal(std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// The fixed parts of a document of this build, from the format's names and the writer's layout.
struct FixedParts {
    std::string head;          // up to the TimeCreated value
    std::string afterTime;     // up to the digits of SourceObjectRef
    std::string afterSource;   // up to the IntegrityKey value
    std::string afterKey;      // up to the digits of rootRefs
    std::string structureOpen; // the end of ProductStructure's start tag
    std::string productOpen;   // a Product's start tag up to its number
    std::string itemIdEnd;     // the end of a Product's start tag
    std::string repOpen;       // a Rep3DAggr's start tag up to its number
    std::string repIdEnd;      // "_Rep3D" and the end of its start tag
    std::string idOpen, nameOpen, descriptionOpen, timeCreatedOpen, timeModifiedOpen;
    std::string idClose, nameClose, descriptionClose, timeCreatedClose, timeModifiedClose;
    std::string uniqueOpen, uniqueClose; // UniqueID up to its External value, and after it
    std::string fixedChildren;           // Maturity and Lifecycle
    std::string security;                // SecurityLevel
    std::string ownedOpen, ownedClose;   // Owned around its number
    std::string fileRefOpen, fileRefClose;
    std::string productClose, repClose, structureClose;
    std::string fileOpen, fileIdEnd, fileNameOpen, fileNameClose, locationOpen, locationClose,
        formatOpen, formatClose, fileClose;
    std::string rootClose;
};

std::string Attribute(std::string_view name) {
    return " " + std::string(name) + "=\"";
}

FixedParts MakeFixedParts() {
    using namespace format;
    const Layout layout = WritersLayout();
    const auto value = [](std::string_view text) {
        return Escaped(text, ByteContext::kAttributeValue) + "\"";
    };
    const std::string ns(settings::kNamespace);
    FixedParts f;
    const auto infoOpen = [&](std::string_view name) {
        return layout.line[2] + "<" + std::string(kInfo) + Attribute(kInfoNameAttribute) +
               value(name) + Attribute(kInfoValueAttribute);
    };
    f.head = std::string(kDeclaration) + layout.line[0] + "<" + std::string(kRoot) +
             Attribute(kSchemaVersionAttribute) + value(kSchemaVersion) +
             Attribute(kXmlnsAttribute) + value(ns) + Attribute(kXmlnsXsiAttribute) +
             value(kXsiNamespace) + Attribute(kSchemaLocationAttribute) +
             value(ns + " " + std::string(kSchemaFile)) + ">" + layout.line[1] + "<" +
             std::string(kInfoHeader) + ">" + infoOpen(kTimeCreatedInfo);
    f.afterTime = "\"/>" + infoOpen(kProviderNameInfo) + value(kProvider) + "/>" +
                  infoOpen(kSourceObjectRefInfo) + std::string(kIdPrefix);
    f.afterSource = "\"/>" + infoOpen(kIntegrityKeyInfo);
    f.afterKey = "\"/>" + layout.line[1] + "</" + std::string(kInfoHeader) + ">" + layout.line[1] +
                 "<" + std::string(kProductStructure) + Attribute(kRootRefs) +
                 std::string(kIdPrefix);
    f.structureOpen = "\">";
    f.productOpen =
        layout.line[2] + "<" + std::string(kProduct) + Attribute(kId) + std::string(kIdPrefix);
    f.itemIdEnd = "\">";
    f.repOpen =
        layout.line[2] + "<" + std::string(kRep3DAggr) + Attribute(kId) + std::string(kIdPrefix);
    f.repIdEnd = std::string(kRep3DSuffix) + "\">";
    const auto open = [&](int depth, std::string_view name) {
        return layout.line[depth] + "<" + std::string(name);
    };
    const auto close = [](std::string_view name) { return "</" + std::string(name) + ">"; };
    const auto leaf = [&](int depth, std::string_view name, std::string_view text) {
        return open(depth, name) + ">" + Escaped(text, ByteContext::kText) + close(name);
    };
    f.idOpen = open(3, kIdElement);
    f.idClose = close(kIdElement);
    f.nameOpen = open(3, kName);
    f.nameClose = close(kName);
    f.descriptionOpen = open(3, kDescription);
    f.descriptionClose = close(kDescription);
    f.timeCreatedOpen = open(3, kTimeCreated);
    f.timeCreatedClose = close(kTimeCreated);
    f.timeModifiedOpen = open(3, kTimeModified);
    f.timeModifiedClose = close(kTimeModified);
    f.uniqueOpen = open(3, kUniqueId) + Attribute(kExternal);
    f.uniqueClose = "\"/>";
    f.fixedChildren = leaf(3, kMaturity, kReleased) + leaf(3, kLifecycle, kLifecycleText);
    f.security = leaf(3, kSecurityLevel, kSecurityLevelText);
    f.ownedOpen = open(3, kOwned) + ">" + std::string(kIdPrefix);
    f.ownedClose = close(kOwned);
    f.fileRefOpen = open(3, kFileRef) + ">" + std::string(kFileIdPrefix);
    f.fileRefClose = close(kFileRef);
    f.productClose = layout.line[2] + close(kProduct);
    f.repClose = layout.line[2] + close(kRep3DAggr);
    f.structureClose = layout.line[1] + close(kProductStructure);
    f.fileOpen =
        layout.line[1] + "<" + std::string(kFile) + Attribute(kId) + std::string(kFileIdPrefix);
    f.fileIdEnd = "\">";
    f.fileNameOpen = open(2, kName);
    f.fileNameClose = close(kName);
    f.locationOpen = open(2, kLocation);
    f.locationClose = close(kLocation);
    f.formatOpen = open(2, kFormat);
    f.formatClose = close(kFormat);
    f.fileClose = layout.line[1] + close(kFile);
    f.rootClose = layout.line[0] + close(kRoot) + layout.end;
    return f;
}

const FixedParts& Fixed() {
    static const FixedParts parts = MakeFixedParts();
    return parts;
}

// A digest of many texts, each with its length first (so that no two lists give the same
// bytes), gathered in a block before it goes to the digest.
class TextDigest {
public:
    void Add(std::string_view text) {
        const std::uint64_t size = text.size();
        unsigned char length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(size >> (8 * i));
        Put(std::string_view(reinterpret_cast<const char*>(length), sizeof length));
        Put(text);
    }
    std::array<unsigned char, 32> Finish() {
        digest_.Add(block_.data(), block_.size());
        std::array<unsigned char, 32> result{};
        if (!digest_.Finish(result.data())) throw NotWritten{"the digest failed"};
        return result;
    }

private:
    void Put(std::string_view bytes) {
        if (block_.size() + bytes.size() > kBlock) {
            digest_.Add(block_.data(), block_.size());
            block_.clear();
        }
        if (bytes.size() > kBlock) {
            digest_.Add(bytes.data(), bytes.size());
        } else {
            block_.append(bytes);
        }
    }
    static constexpr std::size_t kBlock = 64 * 1024;
    MRVSysSHA_256Stream digest_;
    std::string block_;
};

// The room of a text that held a long value goes back: each such text is read once or twice.
void Release(std::string& text) {
    constexpr std::size_t kKept = 64 * 1024;
    if (text.capacity() > kKept) std::string().swap(text);
}

// Fixed bytes in a row: the short ones joined in one piece, a long text (a description of
// megabytes) kept where it is, so that a part's fixed bytes take no copy of it.
class Pieces {
public:
    Pieces& operator<<(std::string_view text) {
        if (text.size() <= kJoined) {
            joining_.append(text);
        } else {
            Flush();
            views_.push_back(text);
        }
        return *this;
    }
    // The pieces, once all are in (the views stay valid while the texts they view do).
    const std::vector<std::string_view>& Views() {
        Flush();
        return views_;
    }
    std::size_t Size() {
        std::size_t size = 0;
        for (const std::string_view view : Views()) size += view.size();
        return size;
    }

private:
    static constexpr std::size_t kJoined = 4096;
    void Flush() {
        if (joining_.empty()) return;
        views_.push_back(owned_.emplace_back(std::move(joining_)));
        joining_.clear();
    }
    std::string joining_;
    std::deque<std::string> owned_;
    std::vector<std::string_view> views_;
};

// With the component folder: the folder's conversion, read beside the document.
class Mirror {
public:
    explicit Mirror(DocumentSource& source) : source_(source), buffer_(kChunk) {}

    // Whether the conversion goes on with `size` bytes that are `bytes` (consumed).
    bool Same(const char* bytes, std::size_t size) {
        if (size == 0) return true; // nothing read yet: p_ may be no pointer at all
        if (size <= static_cast<std::size_t>(end_ - p_)) {
            if (std::memcmp(p_, bytes, size) != 0) return false;
            p_ += size;
            return true;
        }
        while (size > 0) {
            if (p_ == end_ && !Fill()) return false;
            const std::size_t n = std::min(size, static_cast<std::size_t>(end_ - p_));
            if (std::memcmp(p_, bytes, n) != 0) return false;
            p_ += n;
            bytes += n;
            size -= n;
        }
        return true;
    }
    // The conversion's next digits, a number of at most ten (false: none, or more).
    bool Number(std::uint64_t& value) {
        value = 0;
        std::size_t digits = 0;
        while ((p_ < end_ || Fill()) && *p_ >= '0' && *p_ <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(*p_++ - '0');
            if (++digits > 10) return false;
        }
        return digits > 0;
    }
    // Passes the conversion's bytes up to the next `terminator`, which is not consumed.
    bool SkipTo(char terminator) {
        while (p_ < end_ || Fill()) {
            const void* at = std::memchr(p_, terminator, static_cast<std::size_t>(end_ - p_));
            if (at != nullptr) {
                p_ = static_cast<const char*>(at);
                return true;
            }
            p_ = end_;
        }
        return false;
    }
    bool AtEnd() { return p_ == end_ && !Fill(); }

private:
    bool Fill() {
        std::size_t got = 0;
        std::string error;
        if (!source_.Fill(buffer_.data(), buffer_.size(), got, error) || got == 0) return false;
        p_ = buffer_.data();
        end_ = p_ + got;
        return true;
    }
    DocumentSource& source_;
    std::vector<char> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
};

class Recognizer {
public:
    Recognizer(DocumentSource& source, const FolderMetadata* folder, DocumentSource* conversion)
        : source_(source), folder_(folder), f_(Fixed()) {
        if (conversion != nullptr) mirror_ = std::make_unique<Mirror>(*conversion);
        if (const std::string_view* memory = source.InMemory()) {
            start_ = p_ = memory->data();
            end_ = p_ + memory->size();
            memory_ = true;
        } else {
            buffer_.resize(kChunk);
            start_ = p_ = end_ = buffer_.data();
        }
        mirrored_ = p_;
    }

    std::uint64_t Offset() const { return base_ + static_cast<std::uint64_t>(p_ - start_); }

    FormVerdict Run();

private:
    [[noreturn]] void Fail(const std::string& why) { throw NotWritten{why}; }

    bool Refill(std::size_t wanted) {
        if (memory_) return false;
        MirrorUpTo(p_); // the bytes before the cursor go
        const auto left = static_cast<std::size_t>(end_ - p_);
        std::memmove(buffer_.data(), p_, left);
        base_ += static_cast<std::uint64_t>(p_ - start_);
        p_ = start_ = mirrored_ = buffer_.data();
        end_ = p_ + left;
        std::size_t have = left;
        while (have < wanted && have < buffer_.size()) {
            std::size_t got = 0;
            std::string error;
            if (!source_.Fill(buffer_.data() + have, buffer_.size() - have, got, error)) {
                Fail("the document cannot be read: " + error);
            }
            if (got == 0) break;
            have += got;
            end_ = p_ + have;
        }
        return have >= wanted;
    }
    // At least `wanted` bytes from the cursor on (false: the document ends before).
    bool Need(std::size_t wanted) {
        return static_cast<std::size_t>(end_ - p_) >= wanted || Refill(wanted);
    }
    // Whether the document goes on with `bytes` (nothing is consumed).
    bool Ahead(std::string_view bytes) {
        return Need(bytes.size()) && std::memcmp(p_, bytes.data(), bytes.size()) == 0;
    }
    int Peek() { return Need(1) ? static_cast<unsigned char>(*p_) : -1; }

    // The document goes on with `bytes`, or it is not as written.
    void Match(std::string_view bytes) {
        if (static_cast<std::size_t>(end_ - p_) >= bytes.size() &&
            std::memcmp(p_, bytes.data(), bytes.size()) == 0) {
            p_ += bytes.size();
            return;
        }
        MatchSlowly(bytes);
    }
    void MatchSlowly(std::string_view bytes) {
        while (!bytes.empty()) {
            if (p_ == end_ && !Refill(1)) {
                Fail("the document ends where a conversion writes " + Quoted(bytes.substr(0, 40)));
            }
            const std::size_t size = std::min(static_cast<std::size_t>(end_ - p_), bytes.size());
            if (std::memcmp(p_, bytes.data(), size) != 0) {
                Fail("not as a conversion writes it: a conversion writes " +
                     Quoted(bytes.substr(0, 40)) + " here");
            }
            p_ += size;
            bytes.remove_prefix(size);
        }
    }
    void Match(Pieces& pieces) {
        for (const std::string_view piece : pieces.Views()) Match(piece);
    }
    void MatchNumber(std::uint64_t value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        MatchDigits(std::string_view(digits, static_cast<std::size_t>(end - digits)), value);
    }
    // The digits of the counter's number `value`.
    void MatchDigits(std::string_view digits, std::uint64_t value) {
        if (!NumbersShifted()) {
            Match(digits);
            return;
        }
        Need(digits.size()); // in the window whole, for the comparison with the conversion
        MirrorUpTo(p_);
        Match(digits);
        MirrorNumber(value);
    }
    // "_" and the number of a part's identifier.
    void MatchSuffix(std::uint64_t number) {
        Match(format::kPartNumberSeparator);
        MatchNumber(number);
    }
    // A number as a builder's counter writes it: decimal, no leading zero, at most its largest.
    std::uint64_t ReadNumber() {
        const bool shifted = NumbersShifted();
        if (shifted) {
            Need(12); // in the window whole, for the comparison with the conversion
            MirrorUpTo(p_);
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (int c = Peek(); c >= '0' && c <= '9'; c = Peek()) {
            if (digits == 1 && value == 0) Fail("a number with a leading zero");
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            ++p_;
            if (++digits > 10 || value > kLargest) {
                Fail("a number past " + std::to_string(kLargest) +
                     ", the largest a builder's counter reaches");
            }
        }
        if (digits == 0) Fail("no number where a conversion writes one");
        if (shifted) MirrorNumber(value);
        return value;
    }

    // Whether the counter's numbers are compared with the conversion's one by one: they may
    // differ by a shift, unknown before the first. Without a shift the two documents are the
    // same bytes, numbers included, and are compared a window at a time.
    bool NumbersShifted() const { return mirror_ != nullptr && (!shiftKnown_ || shift_ != 0); }

    // With the folder's conversion: the document's bytes up to `at` are the conversion's next.
    void MirrorUpTo(const char* at) {
        if (mirror_ == nullptr) return;
        if (!skipping_ && !mirror_->Same(mirrored_, static_cast<std::size_t>(at - mirrored_))) {
            NotTheConversion();
        }
        mirrored_ = at;
    }
    // The counter's number `value` just read: the conversion's there, moved by the one shift of
    // a builder's later run.
    void MirrorNumber(std::uint64_t value) {
        if (mirror_ == nullptr) return;
        std::uint64_t theirs = 0;
        if (!mirror_->Number(theirs)) NotTheConversion();
        const std::int64_t shift =
            static_cast<std::int64_t>(value) - static_cast<std::int64_t>(theirs);
        if (shiftKnown_ && shift != shift_) NotTheConversion();
        shift_ = shift;
        shiftKnown_ = true;
        mirrored_ = p_;
    }
    // The first entry's identifiers hold its number and the external identifier, which the
    // folder's metadata gives: they are left out of the comparison, the conversion's passed up
    // to the byte that ends them (its "<" or "\"").
    void SkipInConversion() {
        MirrorUpTo(p_);
        skipping_ = true;
    }
    void SkippedInConversion(char terminator) {
        if (mirror_ == nullptr) return;
        skipping_ = false;
        mirrored_ = p_;
        if (!mirror_->SkipTo(terminator)) NotTheConversion();
    }
    [[noreturn]] void NotTheConversion() {
        Fail("not the conversion of " + Quoted(folder_ != nullptr ? folder_->folder : ""));
    }

    // A text longer than the short room is given the long room whole.
    static constexpr std::size_t kShortRoom = 64 * 1024;
    static constexpr std::size_t kLongRoom = TagGuard::kValueLimit + 1;
    // The text or attribute value at the cursor, up to its end (not consumed), appended to
    // `raw` as written: only the characters XML carries, in strict UTF-8, and only the writer's
    // references for the characters it escapes.
    void Scan(ByteContext context, std::string& raw) {
        const std::size_t from = raw.size();
        const char stop = context == ByteContext::kText ? '<' : '"';
        const References& references =
            context == ByteContext::kText ? kTextReferences : kValueReferences;
        // The characters, counted only once the bytes are more than a text may have of them
        // (each of the writer's references, ASCII, counts as the one character it stands for).
        std::size_t counted = from; // the bytes of `raw` counted so far
        std::size_t characters =
            0; // the characters of raw[from, counted) and its references' bytes
        std::size_t referenceBytes = 0; // beyond the first of each reference
        const auto countCharacters = [&] {
            if (raw.size() - from <= TagGuard::kCharacterLimit) return;
            characters += utf8::CountChars(std::string_view(raw).substr(counted));
            counted = raw.size();
            if (characters - referenceBytes > TagGuard::kCharacterLimit) {
                Fail("a text or value of more than " + std::to_string(TagGuard::kCharacterLimit) +
                     " characters");
            }
        };
        for (;;) {
            if (p_ == end_ && !Refill(1)) Fail("the document ends in a text");
            const std::size_t plain = xml::PlainPrefix(
                std::string_view(p_, static_cast<std::size_t>(end_ - p_)), context);
            if (raw.size() - from + plain > TagGuard::kValueLimit) {
                Fail("a text or value of more than " + std::to_string(TagGuard::kValueLimit) +
                     " bytes");
            }
            // A long text gets room for the longest at once: the room it does not fill is
            // never touched, where growing by doubling would copy it at each step and hold
            // both copies for a moment.
            if (raw.capacity() < from + kLongRoom && raw.size() + plain > from + kShortRoom) {
                raw.reserve(from + kLongRoom);
            }
            raw.append(p_, plain);
            p_ += plain;
            countCharacters();
            if (p_ == end_) continue;
            const auto byte = static_cast<unsigned char>(*p_);
            if (byte == static_cast<unsigned char>(stop)) break;
            if (byte == '&') {
                Need(8);
                const std::string_view rest(p_, static_cast<std::size_t>(end_ - p_));
                const auto found =
                    std::find_if(references.each.begin(), references.each.end(),
                                 [&](const auto& r) { return rest.starts_with(r.first); });
                if (found == references.each.end()) {
                    Fail(
                        "a reference where a conversion writes the character itself, or "
                        "another one");
                }
                raw.append(found->first);
                p_ += found->first.size();
                referenceBytes += found->first.size() - 1;
                countCharacters();
                continue;
            }
            if (byte == 0xEF) {
                // U+F000 to U+FFFF: all but U+FFFE and U+FFFF, which XML cannot carry.
                if (Need(3) && static_cast<unsigned char>(p_[1]) == 0xBF &&
                    (static_cast<unsigned char>(p_[2]) & 0xFE) == 0xBE) {
                    Fail("a character XML cannot carry");
                }
                raw += *p_++;
                continue;
            }
            Fail("a character a conversion does not write as it stands here");
        }
        if (!IsValidUtf8(std::string_view(raw).substr(from))) Fail("a text that is not UTF-8");
    }
    // A leaf element whose start is `open` and end `close`: its text as written, "" for
    // "<Name/>".
    void ReadLeaf(std::string_view open, std::string_view close, std::string& raw) {
        Match(open);
        ReadLeafAfterOpen(raw, close);
    }
    // `skipped`: the text is left out of the comparison with the folder's conversion.
    void ReadLeafAfterOpen(std::string& raw, std::string_view close, bool skipped = false) {
        raw.clear();
        if (Peek() == '/') {
            Match("/>");
            return;
        }
        Match(">");
        if (skipped) SkipInConversion();
        Scan(ByteContext::kText, raw);
        if (skipped) SkippedInConversion('<');
        if (raw.empty()) Fail("an empty element written with an end tag");
        Match(close);
    }
    // The same leaf with a text known already.
    void MatchLeaf(std::string_view open, std::string_view close, std::string_view raw) {
        Match(open);
        if (raw.empty()) {
            Match("/>");
            return;
        }
        Match(">");
        Match(raw);
        Match(close);
    }
    std::string ReadValue() {
        std::string raw;
        Scan(ByteContext::kAttributeValue, raw);
        return raw;
    }

    void Header();
    void Entry();
    // An entry read with every value scanned: the first, the assembly, and a part whose shared
    // texts are too long to look ahead over before the assembly.
    void SlowEntry();
    // A part after the first entry, once the texts every part shares are known: the fixed
    // bytes between the numbers and the name compared in a few pieces. False (nothing
    // consumed) when the entry is not such a part; Entry then reads it.
    bool KnownPart();
    void PreparePart();
    // The prefix as an attribute value writes it.
    std::string_view PrefixValue() const;
    // The prefix's value as read (the same characters as the prefix: UniqueID's External).
    void KnowPrefixValue(std::string value);
    void Files();
    void Finish(FormVerdict& verdict);
    // A text from the metadata: none of what no metadata value holds.
    void MetadataText(std::string_view what, const std::string& raw);

    DocumentSource& source_;
    const FolderMetadata* folder_;
    const FixedParts& f_;
    // With the folder: its conversion, compared up to mirrored_ (a byte of the window); the
    // shift of its numbers once one was read.
    std::unique_ptr<Mirror> mirror_;
    const char* mirrored_ = nullptr;
    bool skipping_ = false;
    bool shiftKnown_ = false;
    std::int64_t shift_ = 0;
    std::vector<char> buffer_;
    const char* start_ = nullptr; // the window's first byte, at document offset base_
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t base_ = 0;

    // The header.
    std::string time_, key_;
    std::uint64_t root_ = 0;
    // The product structure.
    std::uint64_t first_ = 0, entries_ = 0, assembly_ = 0;
    std::uint64_t fileOffset_ = 0;
    // The first entry's ID and External, when it is a part: the prefix and its value are cut
    // from them once the second entry shows that the ID ends in the part's number.
    std::string firstId_, firstExternal_;
    std::string prefix_, prefixValue_; // the part identifiers' prefix, as text and as value
    std::string description_, modified_;
    std::string id_, external_, name_;
    TextDigest structureNames_, fileNames_;
    // The fixed bytes of a part's group once the shared texts are known (PreparePart).
    Pieces partId_, partExternal_, partName_, partMiddle_, repId_, repExternal_, repName_,
        repMiddle_, partReference_, partEnd_;
    // The Files.
    std::string previous_;

    bool memory_ = false; // the document is in memory, whole
    bool fileOffsetKnown_ = false;
    bool prefixKnown_ = false;
    bool partReady_ = false;
};

void Recognizer::MetadataText(std::string_view what, const std::string& raw) {
    const std::string_view holds = NotMetadataText(raw);
    if (!holds.empty()) Fail(std::string(what) + " holds " + std::string(holds));
}

void Recognizer::Header() {
    Match(f_.head);
    time_ = ReadValue();
    if (!time_.empty() && !IsTime(time_)) Fail("TimeCreated is no time a conversion writes");
    Match(f_.afterTime);
    root_ = ReadNumber();
    Match(f_.afterSource);
    key_ = ReadValue();
    if (!IsHexKey(key_)) Fail("IntegrityKey is not 64 lower-case hexadecimal digits");
    Match(f_.afterKey);
    MatchNumber(root_);
    Match(f_.structureOpen);
}

void Recognizer::KnowPrefixValue(std::string value) {
    prefixValue_ = std::move(value);
    if (prefixValue_ == prefix_) std::string().swap(prefixValue_); // (empty: prefix_'s bytes)
}

std::string_view Recognizer::PrefixValue() const {
    return prefixValue_.empty() ? std::string_view(prefix_) : prefixValue_;
}

void Recognizer::PreparePart() {
    // After "<Product id=\"ID_": the number, then the ID's prefix up to its number, and so on
    // (a part's ID is never empty: it ends in "_" and its number).
    const std::string_view separator = format::kPartNumberSeparator;
    const std::string_view prefixValue = PrefixValue();
    const auto leaf = [](Pieces& pieces, std::string_view open, std::string_view close,
                         std::string_view raw) {
        pieces << open;
        if (raw.empty()) {
            pieces << "/>";
        } else {
            pieces << ">" << raw << close;
        }
    };
    const auto middle = [&](Pieces& pieces) {
        leaf(pieces, f_.descriptionOpen, f_.descriptionClose, description_);
        pieces << f_.fixedChildren;
        leaf(pieces, f_.timeCreatedOpen, f_.timeCreatedClose, time_);
        leaf(pieces, f_.timeModifiedOpen, f_.timeModifiedClose, modified_);
        pieces << f_.security;
    };
    partId_ << f_.itemIdEnd << f_.idOpen << ">" << prefix_ << separator;
    partExternal_ << f_.idClose << f_.uniqueOpen << prefixValue << separator;
    partName_ << f_.uniqueClose << f_.nameOpen;
    middle(partMiddle_);
    partMiddle_ << f_.productClose << f_.repOpen;
    repId_ << f_.repIdEnd << f_.idOpen << ">" << prefix_ << separator;
    repExternal_ << format::kRep3DSuffix << f_.idClose << f_.uniqueOpen << prefixValue << separator;
    repName_ << format::kRep3DSuffix << f_.uniqueClose << f_.nameOpen;
    middle(repMiddle_);
    repMiddle_ << f_.ownedOpen;
    partReference_ << f_.ownedClose << f_.fileRefOpen;
    partEnd_ << f_.fileRefClose << f_.repClose;
    partReady_ = true;
}

bool Recognizer::KnownPart() {
    const std::uint64_t number = first_ + entries_;
    if (number > kLargest) return false;
    char digits[24];
    const std::string_view c(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr -
                                         digits));
    // The entry is a part when its ID goes on with the separator after the prefix (once the
    // assembly has passed, every entry is; a prefix too long to look ahead over is read the
    // slow way).
    if (assembly_ == 0) {
        std::size_t at = f_.productOpen.size() + c.size();
        if (partId_.Size() > kChunk / 2 || !Need(at + partId_.Size())) return false;
        for (const std::string_view piece : partId_.Views()) {
            if (std::memcmp(p_ + at, piece.data(), piece.size()) != 0) return false;
            at += piece.size();
        }
    }
    ++entries_;
    Match(f_.productOpen);
    MatchDigits(c, number);
    Match(partId_);
    MatchDigits(c, number);
    Match(partExternal_);
    MatchDigits(c, number);
    Match(partName_);
    ReadLeafAfterOpen(name_, f_.nameClose);
    structureNames_.Add(name_);
    Match(partMiddle_);
    MatchDigits(c, number);
    Match(repId_);
    MatchDigits(c, number);
    Match(repExternal_);
    MatchDigits(c, number);
    Match(repName_);
    if (name_.empty()) {
        Match("/>");
    } else {
        Match(">");
        Match(name_);
        Match(f_.nameClose);
    }
    Match(repMiddle_);
    MatchDigits(c, number);
    Match(partReference_);
    MatchNumber(number + fileOffset_);
    Match(partEnd_);
    return true;
}

void Recognizer::Entry() {
    if (partReady_ && KnownPart()) return;
    SlowEntry();
    Release(id_);
    Release(external_);
    Release(name_);
    // After the entry's own texts went: a part's pieces view the shared ones.
    if (prefixKnown_ && fileOffsetKnown_ && !partReady_) PreparePart();
}

void Recognizer::SlowEntry() {
    const bool firstEntry = entries_ == 0;
    ++entries_;
    Match(f_.productOpen);
    const std::uint64_t number = firstEntry ? ReadNumber() : first_ + entries_ - 1;
    if (firstEntry) {
        first_ = number;
    } else {
        if (number > kLargest) Fail("a number past the counter's largest value");
        MatchNumber(number);
    }
    Match(f_.itemIdEnd);

    // ID and UniqueID: the assembly's is the external identifier, a part's that, "_" and its
    // number (but when the list holds one file).
    if (entries_ == 2 && !prefixKnown_) {
        // The first entry was a part of a list of more than one file: its ID ends in its number.
        const std::string firstSuffix = std::string(format::kPartNumberSeparator) + Decimal(first_);
        if (!firstId_.ends_with(firstSuffix) || !firstExternal_.ends_with(firstSuffix))
            Fail("the first part's ID does not end in its number");
        // Cut in place: a prefix of megabytes is never held twice (only a list of one file
        // reads the whole ID back).
        firstId_.resize(firstId_.size() - firstSuffix.size());
        firstExternal_.resize(firstExternal_.size() - firstSuffix.size());
        prefix_ = std::move(firstId_);
        KnowPrefixValue(std::move(firstExternal_));
        prefixKnown_ = true;
    }
    bool part = true;
    if (firstEntry) {
        Match(f_.idOpen);
        ReadLeafAfterOpen(id_, f_.idClose, true);
        Match(f_.uniqueOpen);
        SkipInConversion();
        external_ = ReadValue();
        SkippedInConversion('"');
        Match(f_.uniqueClose);
        if (!SameCharacters(id_, external_)) Fail("UniqueID's External differs from ID");
    } else {
        // The prefix, then "_" and the number for a part, nothing more for the assembly.
        Match(f_.idOpen);
        if (prefix_.empty() && Peek() == '/') {
            Match("/>");
            part = false;
        } else {
            Match(">");
            Match(prefix_);
            part = Peek() == format::kPartNumberSeparator.front();
            if (part) MatchSuffix(number);
            Match(f_.idClose);
        }
        Match(f_.uniqueOpen);
        Match(PrefixValue());
        if (part) MatchSuffix(number);
        Match(f_.uniqueClose);
    }
    // The part's identifiers again in its Rep3DAggr, "_Rep3D" after each.
    const auto sameIdentifier = [&](bool value) {
        if (firstEntry) {
            SkipInConversion();
            Match(value ? external_ : id_);
            Match(format::kRep3DSuffix);
            SkippedInConversion(value ? '"' : '<');
        } else {
            Match(value ? PrefixValue() : std::string_view(prefix_));
            MatchSuffix(number);
            Match(format::kRep3DSuffix);
        }
    };

    ReadLeaf(f_.nameOpen, f_.nameClose, name_);
    if (firstEntry) {
        ReadLeaf(f_.descriptionOpen, f_.descriptionClose, description_);
        MetadataText("Description", description_);
    } else {
        MatchLeaf(f_.descriptionOpen, f_.descriptionClose, description_);
    }
    Match(f_.fixedChildren);
    MatchLeaf(f_.timeCreatedOpen, f_.timeCreatedClose, time_);
    if (firstEntry) {
        ReadLeaf(f_.timeModifiedOpen, f_.timeModifiedClose, modified_);
        if (!modified_.empty() && !IsTime(modified_)) {
            Fail("TimeModified is no time a conversion writes");
        }
    } else {
        MatchLeaf(f_.timeModifiedOpen, f_.timeModifiedClose, modified_);
    }
    Match(f_.security);

    if (firstEntry) part = Ahead(f_.productClose);
    const auto fileRef = [&] {
        Match(f_.fileRefOpen);
        if (!fileOffsetKnown_) {
            const std::uint64_t reference = ReadNumber();
            if (reference < number) Fail("a FileRef below its Product's number");
            fileOffset_ = reference - number;
            fileOffsetKnown_ = true;
        } else {
            MatchNumber(number + fileOffset_);
        }
        Match(f_.fileRefClose);
    };
    if (!part) {
        if (assembly_ != 0) Fail("a second Product without a Rep3DAggr");
        assembly_ = entries_;
        MetadataText("the assembly's Name", name_);
        if (firstEntry) {
            // The prefix is the whole ID, its value the whole External.
            prefix_ = std::move(id_);
            KnowPrefixValue(std::move(external_));
            prefixKnown_ = true;
        }
        fileRef();
        Match(f_.productClose);
        return;
    }
    structureNames_.Add(name_);
    Match(f_.productClose);
    Match(f_.repOpen);
    MatchNumber(number);
    Match(f_.repIdEnd);
    Match(f_.idOpen);
    Match(">");
    sameIdentifier(false);
    Match(f_.idClose);
    Match(f_.uniqueOpen);
    sameIdentifier(true);
    Match(f_.uniqueClose);
    MatchLeaf(f_.nameOpen, f_.nameClose, name_);
    MatchLeaf(f_.descriptionOpen, f_.descriptionClose, description_);
    Match(f_.fixedChildren);
    MatchLeaf(f_.timeCreatedOpen, f_.timeCreatedClose, time_);
    MatchLeaf(f_.timeModifiedOpen, f_.timeModifiedClose, modified_);
    Match(f_.security);
    Match(f_.ownedOpen);
    MatchNumber(number);
    Match(f_.ownedClose);
    fileRef();
    Match(f_.repClose);
    if (firstEntry) {
        firstId_ = std::move(id_);
        firstExternal_ = std::move(external_);
    }
}

void Recognizer::Files() {
    const std::uint64_t count = entries_;
    std::string name, decoded;
    for (std::uint64_t file = 1; file <= count; ++file) {
        Match(f_.fileOpen);
        MatchNumber(first_ + count + file - 1);
        Match(f_.fileIdEnd);
        ReadLeaf(f_.fileNameOpen, f_.fileNameClose, name);
        MatchLeaf(f_.locationOpen, f_.locationClose, name);
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) Fail("a File Name without extension");
        MatchLeaf(f_.formatOpen, f_.formatClose, std::string_view(name).substr(dot + 1));
        Match(f_.fileClose);

        // The rules of a listing, on the name as the characters it is.
        decoded = Decoded(name, ByteContext::kText);
        if (decoded.size() > format::kNameBytesLimit || decoded == "." || decoded == ".." ||
            decoded.find('/') != std::string::npos) {
            Fail("a File Name that no folder's listing gives");
        }
        if (file > 1 && !(previous_ < decoded)) Fail("File Names not in a listing's order");
        previous_ = decoded;
        const EntryKind kind = ClassifyEntry(decoded);
        if (kind == EntryKind::kMetadata || kind == EntryKind::kNote) {
            Fail("a File of a metadata file or a note");
        }
        const bool assemblyName = kind == EntryKind::kAssembly;
        if ((file == assembly_ && !assemblyName) ||
            (assemblyName && (assembly_ == 0 || file > assembly_))) {
            Fail("the assembly is not the last name that ends in 'uct'");
        }
        if (file != assembly_) {
            const std::string_view partName = PartNameOf(decoded);
            fileNames_.Add(decoded.size() == name.size() ? std::string(partName)
                                                         : Escaped(partName, ByteContext::kText));
        }
    }
}

void Recognizer::Finish(FormVerdict& verdict) {
    const std::uint64_t count = entries_;
    if (first_ + 2 * count > kLargest) Fail("numbers past the counter's largest value");
    if (fileOffset_ != count) Fail("FileRefs not numbered on from the count of entries");
    if (root_ != first_ + (assembly_ != 0 ? assembly_ - 1 : 0)) {
        Fail("rootRefs does not name the root Product");
    }
    if (structureNames_.Finish() != fileNames_.Finish()) {
        Fail("a part's Name that is not its File's");
    }
    // The external identifier, and the unique identifier it reads back as.
    const std::string& external = count == 1 && assembly_ == 0 ? firstId_ : prefix_;
    const std::string text = Decoded(external, ByteContext::kText);
    if (text.find(format::kUniqueIdScheme) != std::string::npos) {
        Fail("an ID that holds the unique identifier's scheme");
    }
    const std::string_view holds = NotMetadata(text);
    if (!holds.empty()) Fail("the ID holds " + std::string(holds));

    const OXEUnicodeString time(time_);
    bool digestFailed = false;
    const auto fits = [&](const std::string& uniqueId) {
        return KeyFits(key_, time, uniqueId, digestFailed);
    };
    std::string found;
    bool fit = false;
    if (folder_ != nullptr) {
        if (!folder_->read) Fail("the folder's metadata cannot be read");
        if (time_ != Escaped(folder_->timeCreated, ByteContext::kAttributeValue)) {
            Fail("TimeCreated differs from the folder's metadata");
        }
        if (text != ExternalIdOf(folder_->uniqueId)) Fail("ID differs from the folder's metadata");
        found = folder_->uniqueId;
        fit = fits(found);
    } else {
        fit = FindReadBack(text, fits, found);
    }
    if (digestFailed || !fit) Fail("the integrity key does not fit");
    verdict.keyCheck = KeyCheckText(folder_, found, PlainReadBack(text),
                                    assembly_ != 0 ? "assembly's" : "first part's",
                                    folder_ != nullptr ? 0 : ExternalPrefixCount(text));
}

FormVerdict Recognizer::Run() {
    FormVerdict verdict;
    try {
        Header();
        if (!Ahead(f_.productOpen)) Fail("a product structure without a Product");
        while (Ahead(f_.productOpen)) Entry();
        Match(f_.structureClose);
        Files();
        Match(f_.rootClose);
        if (Need(1)) Fail("the document goes on after the end a conversion writes");
        verdict.formWhole = true;
        MirrorUpTo(p_);
        if (mirror_ != nullptr && !mirror_->AtEnd()) NotTheConversion();
        Finish(verdict);
        verdict.accepted = true;
    } catch (const NotWritten& not_written) {
        verdict.offset = Offset();
        verdict.reason = not_written.reason;
    }
    return verdict;
}

} // namespace

bool WrittenTimeCreated(DocumentSource& source, std::string& time) {
    const std::string_view head = Fixed().head;
    std::string start(head.size() + 256, '\0');
    std::size_t got = 0;
    std::string error;
    if (!source.Fill(start.data(), start.size(), got, error)) return false;
    start.resize(got);
    const std::size_t end = start.find('"', head.size());
    if (!start.starts_with(head) || end == std::string::npos) return false;
    time = Decoded(std::string_view(start).substr(head.size(), end - head.size()),
                   ByteContext::kAttributeValue);
    return true;
}

FormVerdict RecognizeWrittenForm(DocumentSource& source, const FolderMetadata* folder,
                                 DocumentSource* conversion) {
    Recognizer recognizer(source, folder, conversion);
    return recognizer.Run();
}

} // namespace talvxml::verify
