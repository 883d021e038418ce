// The document's markup followed byte by byte where it matters: through tags, to their ends,
// with their names and values; over character data, comments, sections and processing
// instructions, to theirs.
#include "TagGuard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "FormatNames.h"
#include "Problems.h"

namespace talvxml::verify {

namespace {

// What a byte is to a tag: the end of a name (and, outside quotes and names, nothing more),
// a quote, the tag's end, an attribute's "=", or a byte of a name.
enum ByteKind : std::uint8_t { kSpace, kQuoteByte, kEnd, kEquals, kNameByte };

// Computed at compile time and indexed by the byte as unsigned, since a plain char of 0x80 or more
// may be negative. The fill comes first because a zeroed entry would mean kSpace. Bytes of 0x80
// and up therefore stay name bytes, and a UTF-8 name is read as one run.
constexpr std::array<ByteKind, 256> kKinds = [] {
    std::array<ByteKind, 256> kinds{};
    kinds.fill(kNameByte);
    // "/" ends a name as a blank does, so "FileRef/>" gives the name "FileRef"; whoever handles
    // ">" looks back for the slash itself.
    for (const char c : {' ', '\t', '\n', '\r', '/', '<'})
        kinds[static_cast<unsigned char>(c)] = kSpace;
    kinds[static_cast<unsigned char>('"')] = kQuoteByte;
    kinds[static_cast<unsigned char>('\'')] = kQuoteByte;
    kinds[static_cast<unsigned char>('>')] = kEnd;
    kinds[static_cast<unsigned char>('=')] = kEquals;
    return kinds;
}();

bool NameByte(char c) {
    return kKinds[static_cast<unsigned char>(c)] == kNameByte;
}

// The format's names by their first byte, so that a name is one or two comparisons of a few
// words: whether it is one of them, and whether it holds an identifier (an element's text, an
// attribute's value).
class Names {
public:
    // The tables have fixed sizes and nothing here checks them: at most 24 names, none empty or
    // longer than 24 bytes, and at most four with the same first byte. Entries keep views, so the
    // strings must outlive the table. A string found only in `identifiers` has no effect.
    Names(std::initializer_list<std::string_view> names,
          std::initializer_list<std::string_view> identifiers) {
        for (const std::string_view name : names) {
            Entry entry;
            entry.name = name;
            entry.identifier =
                std::find(identifiers.begin(), identifiers.end(), name) != identifiers.end();
            // Packs the name eight bytes to a word, first byte lowest, with a mask of the bytes in
            // use. "id" gives the word 0x6469 and the mask 0xFFFF; the other two words and masks
            // stay 0, so whatever follows the name in the document is ignored. FindAt loads the
            // document's bytes in the machine's order, which matches this packing on little-endian
            // machines.
            for (std::size_t i = 0; i < name.size(); ++i) {
                entry.words[i / 8] |= std::uint64_t{static_cast<unsigned char>(name[i])}
                                      << (8 * (i % 8));
                entry.masks[i / 8] |= std::uint64_t{0xFF} << (8 * (i % 8));
            }
            auto& slots = byFirst_[static_cast<unsigned char>(name.front())];
            // Longer names first, so that a name is not taken for one it begins with.
            auto at = std::find_if(slots.begin(), slots.end(), [&](std::int8_t i) {
                return i < 0 || entries_[static_cast<unsigned char>(i)].name.size() < name.size();
            });
            // Moves the shorter names one slot back to free `at`. The used slots stay together at
            // the front, which lets the lookups stop at the first -1.
            std::move_backward(at, slots.end() - 1, slots.end());
            *at = static_cast<std::int8_t>(count_);
            entries_[count_++] = entry;
        }
    }
    // 0: `name` is not one of the names; 1: one; 2: one that holds an identifier.
    int Find(std::string_view name) const {
        // An empty name has no first byte to choose the slots by.
        if (name.empty()) return 0;
        for (const std::int8_t i : byFirst_[static_cast<unsigned char>(name.front())]) {
            if (i < 0) break;
            const Entry& entry = entries_[static_cast<unsigned char>(i)];
            if (entry.name == name) return entry.identifier ? 2 : 1;
        }
        return 0;
    }
    // The same for the name that begins at `p` and ends before a byte that ends names (which
    // lies before `end`), without reading it first; `length` is then its length.
    int FindAt(const char* p, const char* end, std::size_t& length) const {
        // Reads *p at once, so `p` must lie before `end`; WholeTag makes sure of that before both
        // of its calls.
        for (const std::int8_t i : byFirst_[static_cast<unsigned char>(*p)]) {
            if (i < 0) break;
            const Entry& entry = entries_[static_cast<unsigned char>(i)];
            const std::size_t size = entry.name.size();
            // At least one byte must follow the name in this piece, and it must end names.
            // "FileRefs" is thus not taken for "FileRef", and a name that touches the end of the
            // piece is not accepted, as it may go on in the next one.
            if (static_cast<std::size_t>(end - p) <= size || NameByte(p[size])) continue;
            // Three whole words are loaded whatever the name's length, so 24 bytes must be left in
            // the piece. Nearer to its end the plain comparison below is used, which reads only
            // the name's own bytes.
            if (static_cast<std::size_t>(end - p) >= kWords * 8) {
                std::uint64_t differ = 0;
                for (std::size_t w = 0; w < kWords; ++w) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, p + 8 * w, 8);
                    // Collects the differing bits of all three words and tests them once; the mask
                    // drops the bytes behind the name.
                    differ |= (word ^ entry.words[w]) & entry.masks[w];
                }
                if (differ != 0) continue;
            } else if (std::string_view(p, size) != entry.name) {
                continue;
            }
            length = size;
            return entry.identifier ? 2 : 1;
        }
        return 0;
    }

private:
    static constexpr std::size_t kWords = 3; // the longest name, "xsi:schemaLocation", fits
    struct Entry {
        std::string_view name;
        bool identifier = false;
        std::array<std::uint64_t, kWords> words{}; // the name's bytes, little-endian
        std::array<std::uint64_t, kWords> masks{};
    };
    // The 20 element names are the larger of the two sets. Indices are kept as int8_t with -1 for
    // a free slot, so this could not grow past 128 entries without a wider type.
    std::array<Entry, 24> entries_{};
    std::size_t count_ = 0;
    std::array<std::array<std::int8_t, 4>, 256> byFirst_ = [] {
        std::array<std::array<std::int8_t, 4>, 256> empty{};
        for (auto& slots : empty) slots.fill(-1);
        return empty;
    }();
};

// Built on the first call and shared by all guards from then on; it is only read after that. The
// second list marks the elements whose text is held to kIdentifierLimit, and each of them must be
// in the first list too.
const Names& ElementNames() {
    using namespace format;
    static const Names names(
        {kRoot,          kInfoHeader, kInfo,      kProductStructure, kProduct,
         kRep3DAggr,     kFile,       kIdElement, kUniqueId,         kName,
         kDescription,   kMaturity,   kLifecycle, kTimeCreated,      kTimeModified,
         kSecurityLevel, kOwned,      kFileRef,   kLocation,         kFormat},
        {kFileRef, kOwned});
    return names;
}

const Names& AttributeNames() {
    using namespace format;
    static const Names names(
        {kId, kExternal, kRootRefs, kInfoNameAttribute, kInfoValueAttribute,
         kSchemaVersionAttribute, kXmlnsAttribute, kXmlnsXsiAttribute, kSchemaLocationAttribute},
        {kId, kRootRefs});
    return names;
}

} // namespace

// Returns false so that a check can record its sentence and fail in one statement. The sentence
// must not be empty: a non-empty `passed_` is what makes every later Scan return 0.
bool TagGuard::Pass(std::string sentence) {
    passed_ = std::move(sentence);
    return false;
}

// Needs endTag_ already set for this tag, which kOpen does. An end tag clears idText_, so the text
// after "</FileRef>" is held only to the ordinary limit. The flag is set before the vocabulary is
// consulted, so identifiers are bounded without it as well.
bool TagGuard::ElementName(std::string_view name) {
    // Without the vocabulary every name passes; only FileRef and Owned hold identifiers.
    const int found = ElementNames().Find(name);
    idText_ = !endTag_ && found == 2;
    if (!vocabulary_ || found != 0) return true;
    return PassElement(name);
}

// identifier_ stays as set here through the "=" and the opening quote, until kQuote measures the
// value by it.
bool TagGuard::AttributeName(std::string_view name) {
    const int found = AttributeNames().Find(name);
    identifier_ = found == 2;
    if (!vocabulary_ || found != 0) return true;
    return PassAttribute(name);
}

bool TagGuard::PassElement(std::string_view name) {
    return Pass("an element named " + Quoted(name) +
                ", which is none of the format's; the document is not read further");
}

bool TagGuard::PassAttribute(std::string_view name) {
    return Pass("an attribute or namespace declaration named " + Quoted(name) +
                ", which is none of the format's; the document is not read further");
}

bool TagGuard::PassAttributeCount() {
    return Pass("a tag of more than " + std::to_string(kAttributeLimit) +
                " attributes and namespace declarations, more than any element of the format "
                "has (XML parsers check them against each other in time that grows with the "
                "square of their number); the document is not read further");
}

bool TagGuard::PassLength(std::size_t limit, std::string_view what) {
    return Pass(std::string(what) + " of more than " + std::to_string(limit) +
                " bytes, more than a conversion writes; the document is not read further");
}

// Works on local copies and leaves `p` and the states' members alone until the tag is complete, so
// that after kNo the states can read the same tag again from its start. Its rules are those of the
// states kOpen to kQuote; a bound changed in one place must be changed in the other, or the result
// would depend on where the pieces are cut.
TagGuard::Whole TagGuard::WholeTag(const char*& p, const char* end) {
    // The common case, a start or end tag that lies whole in the piece, read in one go; the
    // states read the others (a tag that goes on in the next piece, a comment, a section, a
    // processing instruction, a value longer than an identifier may be).
    const char* q = p;
    if (q == end || *q == '!' || *q == '?') return Whole::kNo;
    const bool endTag = *q == '/';
    if (endTag) ++q;
    if (q == end) return Whole::kNo;
    std::size_t length = 0;
    const int element = ElementNames().FindAt(q, end, length);
    // A zero does not yet mean a foreign name: it may also be cut off by the end of the piece.
    // Only after the scan below has found its end can it be refused.
    if (element != 0) {
        q += length;
    } else {
        const char* name = q;
        while (q < end && NameByte(*q)) ++q;
        if (q == end) return Whole::kNo;
        if (vocabulary_) {
            PassElement(std::string_view(name, static_cast<std::size_t>(q - name)));
            return Whole::kPassed;
        }
    }
    // Counts "=" signs outside quotes rather than names. The 256th is still accepted, the 257th
    // passes the bound.
    std::size_t attributes = 0;
    bool identifier = false;
    while (q < end) {
        switch (kKinds[static_cast<unsigned char>(*q)]) {
        case kSpace: ++q; break;
        case kEquals:
            if (++attributes > kAttributeLimit) {
                PassAttributeCount();
                return Whole::kPassed;
            }
            ++q;
            break;
        case kQuoteByte: {
            // Values are short: a few bytes looked at one by one before a search.
            const char quote = *q++;
            const char* close = q;
            // Looks at up to 16 bytes, fewer when the piece ends sooner. `close` then stands on
            // the quote, at `end`, or on the first byte not yet looked at, where memchr takes
            // over.
            for (const char* few = std::min(end, q + 16); close < few && *close != quote;) {
                ++close;
            }
            if (close == end) return Whole::kNo;
            if (*close != quote) {
                const void* found =
                    std::memchr(close, quote, static_cast<std::size_t>(end - close));
                if (found == nullptr) return Whole::kNo;
                close = static_cast<const char*>(found);
            }
            const auto size = static_cast<std::size_t>(close - q);
            // A value that is too long is not reported here but left to the states, which measure
            // it again in kQuote and word the problem. For "id" a value of 32 bytes is accepted,
            // one of 33 is not.
            if (size > kValueLimit || (identifier && size > kIdentifierLimit)) return Whole::kNo;
            q = close + 1;
            break;
        }
        case kNameByte: {
            const int found = AttributeNames().FindAt(q, end, length);
            if (found != 0) {
                q += length;
            } else {
                const char* from = q;
                while (q < end && NameByte(*q)) ++q;
                if (q == end) return Whole::kNo;
                if (vocabulary_) {
                    PassAttribute(std::string_view(from, static_cast<std::size_t>(q - from)));
                    return Whole::kPassed;
                }
            }
            // Holds for the value that follows; a further name replaces it.
            identifier = found == 2;
            break;
        }
        case kEnd:
            // `q - p` is what lies between the brackets, and 2 adds the "<" and ">" themselves. A
            // longer tag goes to the states, which report it.
            if (static_cast<std::size_t>(q - p) + 2 > kValueLimit + kTagSlack) return Whole::kNo;
            // After a start tag (not "/>") comes the element's text.
            idText_ = !endTag && element == 2 && q[-1] != '/';
            p = q + 1;
            return Whole::kRead;
        }
    }
    // The piece ended before the tag's ">".
    return Whole::kNo;
}

// Pieces must come in the document's order and without gaps, as state_ and the counters carry over
// from one to the next. In text, WholeTag is tried at each "<", and the states take over where it
// declines. Each turn of the loop handles one state and leaves `p` at the first byte not yet
// consumed.
std::size_t TagGuard::Scan(std::string_view piece) {
    // A bound once passed is final: nothing more of the document goes to the parser.
    if (!passed_.empty()) return 0;
    const char* const start = piece.data();
    const char* const end = start + piece.size();
    std::size_t tag = 0; // the bytes of this piece up to the tag's "<" (0: it is in an earlier one)
    // For a bound passed inside markup the answer is the position just after the "<", so the
    // parser never sees the rest of the offending tag. For text it is where this piece's part of
    // the text begins.
    const auto stop = [&](const char* at, bool atTag) {
        return atTag ? tag : static_cast<std::size_t>(at - start);
    };
    for (const char* p = start; p < end;) {
        switch (state_) {
        case State::kText: {
            const void* open = std::memchr(p, '<', static_cast<std::size_t>(end - p));
            const char* to = open != nullptr ? static_cast<const char*>(open) : end;
            // run_ adds up over the pieces, so cutting a long text into small ones does not get it
            // past the limit. With idText_ set, 20 bytes in one piece and 13 in the next make 33
            // and pass the limit of 32.
            run_ += static_cast<std::size_t>(to - p);
            if (idText_ && run_ > kIdentifierLimit) {
                PassLength(kIdentifierLimit, "an identifier");
                return stop(p, false);
            }
            if (run_ > kValueLimit) {
                PassLength(kValueLimit, "a text");
                return stop(p, false);
            }
            if (open == nullptr) return std::string_view::npos;
            p = to + 1;
            tag = static_cast<std::size_t>(p - start);
            // `p` may equal `end` here, when "<" is the last byte of the piece; WholeTag then
            // answers kNo and kOpen waits for the next piece.
            const Whole whole = WholeTag(p, end);
            if (whole == Whole::kPassed) return tag;
            if (whole == Whole::kRead) {
                run_ = 0;
                break;
            }
            state_ = State::kOpen;
            // The "<" already consumed counts as the tag's first byte. idText_ is cleared with it;
            // ElementName sets it again if this turns out to be a start tag that holds an
            // identifier.
            run_ = 1;
            idText_ = false;
            break;
        }
        case State::kOpen:
            if (*p == '!') {
                state_ = State::kBang;
                ++p;
            } else if (*p == '?') {
                state_ = State::kPI;
                // Forgets the byte before, so that the "?" of the opening cannot also serve as the
                // one of the end: "<?>" is not yet closed.
                last_ = 0;
                ++p;
            } else {
                state_ = State::kName;
                attributes_ = 0;
                kept_ = 0;
                endTag_ = *p == '/';
                if (endTag_) ++p;
            }
            break;
        case State::kBang:
            if (*p == '-') {
                state_ = State::kBangDash;
            } else {
                // "<![" is taken as a CDATA section, which ends with "]]>"; any other declaration
                // ends at its first ">".
                state_ = State::kSection;
                section_ = *p == '[';
                last_ = before_ = 0;
            }
            ++p;
            break;
        case State::kBangDash:
            state_ = *p == '-' ? State::kComment : State::kSection;
            section_ = false;
            // The two opening dashes must not count towards the end, or "<!-->" would pass for a
            // whole comment.
            last_ = before_ = 0;
            ++p;
            break;
        case State::kName:
        case State::kAttributeName: {
            const bool element = state_ == State::kName;
            const char* from = p;
            while (p < end && NameByte(*p)) ++p;
            const auto size = static_cast<std::size_t>(p - from);
            run_ += size;
            // With "File" at the end of one piece and "Ref>" at the start of the next, kept_ goes
            // from 4 to 7 and name_ holds "FileRef". If the cut falls right behind the name,
            // `size` is 0 the second time and the kept bytes are the whole name. Past 64 bytes the
            // rest is dropped, but run_ still counts it.
            if (p == end || kept_ > 0) {
                // The name goes on in the next piece, or began in the one before: its first
                // bytes are kept.
                const std::size_t room = name_.size() - kept_;
                std::memcpy(name_.data() + kept_, from, std::min(room, size));
                kept_ += std::min(room, size);
            }
            if (p == end) {
                // Checked here too because a name without an end would otherwise never reach kTag,
                // where the tag's length is tested.
                if (run_ > kValueLimit + kTagSlack) {
                    PassLength(kValueLimit + kTagSlack, "a tag");
                    return stop(p, true);
                }
                break;
            }
            // An uncut name is viewed in the piece itself, without a copy. `p` stays on the byte
            // that ended the name, for kTag to judge.
            const std::string_view name =
                kept_ > 0 ? std::string_view(name_.data(), kept_) : std::string_view(from, size);
            kept_ = 0;
            if (!(element ? ElementName(name) : AttributeName(name))) return stop(p, true);
            state_ = State::kTag;
            break;
        }
        case State::kTag: {
            const char* from = p;
            bool done = false;
            while (p < end && !done) {
                switch (kKinds[static_cast<unsigned char>(*p)]) {
                // last_ remembers a "/" for the case that the piece ends right after it.
                case kSpace: last_ = *p++; break;
                case kQuoteByte:
                    quote_ = *p++;
                    value_ = 0;
                    state_ = State::kQuote;
                    done = true;
                    break;
                case kEnd: {
                    state_ = State::kText;
                    // After a start tag (not "/>") comes the element's text.
                    const bool closed = p > start ? p[-1] == '/' : last_ == '/';
                    if (closed) idText_ = false;
                    ++p;
                    done = true;
                    break;
                }
                case kEquals:
                    last_ = *p;
                    if (++attributes_ > kAttributeLimit) {
                        PassAttributeCount();
                        return stop(p, true);
                    }
                    ++p;
                    break;
                case kNameByte: // an attribute's name starts here
                    state_ = State::kAttributeName;
                    kept_ = 0;
                    done = true;
                    break;
                }
            }
            // Added in one sum after the loop, including a ">" if one was met. The test must come
            // before run_ is set to 0 for the text that follows, or a tag that is too long would
            // go unnoticed once it is closed.
            run_ += static_cast<std::size_t>(p - from);
            if (run_ > kValueLimit + kTagSlack) {
                PassLength(kValueLimit + kTagSlack, "a tag");
                return stop(p, true);
            }
            if (state_ == State::kText) run_ = 0;
            break;
        }
        case State::kQuote: {
            // Only the quote that opened the value ends it; "<", ">", "=" and the other quote
            // inside are passed over as part of the value.
            const void* close = std::memchr(p, quote_, static_cast<std::size_t>(end - p));
            const char* to = close != nullptr ? static_cast<const char*>(close) : end;
            value_ += static_cast<std::size_t>(to - p);
            run_ += static_cast<std::size_t>(to - p);
            p = to;
            // Tested before looking whether the value has ended, so an endless value is stopped in
            // the piece where it passes the limit. run_ has grown as well, and kTag holds it to
            // the tag's limit once the value is closed.
            if (identifier_ && value_ > kIdentifierLimit) {
                PassLength(kIdentifierLimit, "an identifier");
                return stop(p, true);
            }
            if (value_ > kValueLimit) {
                PassLength(kValueLimit, "an attribute value");
                return stop(p, true);
            }
            if (close == nullptr) return std::string_view::npos;
            ++p;
            ++run_;
            state_ = State::kTag;
            // Replaces an older "/" in last_, so that a ">" at the start of the next piece is
            // judged by the quote before it.
            last_ = quote_;
            break;
        }
        case State::kComment:
        case State::kSection:
        case State::kPI:
            for (; p < end; ++p) {
                const char c = *p;
                ++run_;
                // last_ and before_ are the two bytes before `c`, possibly from an earlier piece.
                // At the ">" of "-->" both are "-"; they must be shifted only after this test.
                const bool ends =
                    c == '>' && (state_ == State::kComment ? last_ == '-' && before_ == '-'
                                 : state_ == State::kPI    ? last_ == '?'
                                 : section_                ? last_ == ']' && before_ == ']'
                                                           : true);
                before_ = last_;
                last_ = c;
                if (ends) {
                    // Leaves the loop with run_ as it is, so that the check below reports the
                    // length; setting it to 0 first would hide it.
                    if (run_ > kValueLimit + kTagSlack) break;
                    state_ = State::kText;
                    run_ = 0;
                    ++p;
                    break;
                }
            }
            if (run_ > kValueLimit + kTagSlack) {
                PassLength(
                    kValueLimit + kTagSlack,
                    "a comment, section or processing instruction (a conversion writes none)");
                return stop(p, true);
            }
            break;
        }
    }
    // The piece is used up with no bound passed; whatever was being read goes on from the members
    // in the next call.
    return std::string_view::npos;
}

} // namespace talvxml::verify
