// The document's markup followed byte by byte where it matters: through tags, to their ends,
// with their names and values; over character data, comments, sections and processing
// instructions, to theirs.
#include "TagGuard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "FormatNames.h"
#include "Problems.h"

namespace talvxml::verify {

namespace {

constexpr std::size_t kNameKept = 64; // a name longer than any of the vocabulary's is outside it

// The bytes that end a name in a tag.
constexpr std::array<bool, 256> kEndsName = [] {
    std::array<bool, 256> ends{};
    for (const char c : {' ', '\t', '\n', '\r', '=', '>', '/', '"', '\'', '<'}) {
        ends[static_cast<unsigned char>(c)] = true;
    }
    return ends;
}();

bool NameByte(char c) {
    return !kEndsName[static_cast<unsigned char>(c)];
}

// The format's names by their length, so that a name is compared with one or two of them.
struct Names {
    static constexpr std::size_t kLongest = 20;
    std::array<std::vector<std::string_view>, kLongest + 1> byLength;
    explicit Names(std::initializer_list<std::string_view> names) {
        for (const std::string_view name : names) byLength[name.size()].push_back(name);
    }
    bool Has(std::string_view name) const {
        if (name.size() > kLongest) return false;
        const auto& same = byLength[name.size()];
        return std::find(same.begin(), same.end(), name) != same.end();
    }
};

bool InVocabulary(std::string_view name, bool element) {
    using namespace format;
    static const Names kElements{kRoot,      kInfoHeader,  kInfo,         kProductStructure,
                                 kProduct,   kRep3DAggr,   kFile,         kIdElement,
                                 kUniqueId,  kName,        kDescription,  kMaturity,
                                 kLifecycle, kTimeCreated, kTimeModified, kSecurityLevel,
                                 kOwned,     kFileRef,     kLocation,     kFormat};
    static const Names kAttributes{kId,
                                   kExternal,
                                   kRootRefs,
                                   kInfoNameAttribute,
                                   kInfoValueAttribute,
                                   kSchemaVersionAttribute,
                                   kXmlnsAttribute,
                                   kXmlnsXsiAttribute,
                                   kSchemaLocationAttribute};
    return (element ? kElements : kAttributes).Has(name);
}

} // namespace

bool TagGuard::Pass(std::string sentence) {
    passed_ = std::move(sentence);
    return false;
}

bool TagGuard::Known(bool element) {
    // Most names are those of the tags just before: the last few found are looked at first.
    std::string* recent = element ? recentElements_ : recentAttributes_;
    for (std::size_t i = 0; i < kRecent; ++i) {
        if (recent[i] == name_) return true;
    }
    if (!InVocabulary(name_, element)) return false;
    recent[next_++ % kRecent] = name_;
    return true;
}

bool TagGuard::ElementName() {
    idText_ = !endTag_ && (name_ == format::kFileRef || name_ == format::kOwned);
    if (!vocabulary_ || Known(true)) return true;
    return Pass("an element named " + Quoted(name_) +
                ", which is none of the format's; the document is not read further");
}

bool TagGuard::AttributeName() {
    identifier_ = name_ == format::kId || name_ == format::kRootRefs;
    if (!vocabulary_ || Known(false)) return true;
    return Pass("an attribute or namespace declaration named " + Quoted(name_) +
                ", which is none of the format's; the document is not read further");
}

std::size_t TagGuard::Scan(std::string_view piece) {
    if (!passed_.empty()) return 0;
    const char* const start = piece.data();
    const char* const end = start + piece.size();
    std::size_t tag = 0; // the bytes of this piece up to the tag's "<" (0: it is in an earlier one)
    const auto stop = [&](const char* at, bool atTag) {
        return atTag ? tag : static_cast<std::size_t>(at - start);
    };
    const auto tooLong = [&](std::size_t limit, std::string_view what) {
        return Pass(std::string(what) + " of more than " + std::to_string(limit) +
                    " bytes, more than a conversion writes; the document is not read further");
    };
    for (const char* p = start; p < end;) {
        switch (state_) {
        case State::kText: {
            const void* open = std::memchr(p, '<', static_cast<std::size_t>(end - p));
            const char* to = open != nullptr ? static_cast<const char*>(open) : end;
            run_ += static_cast<std::size_t>(to - p);
            if (idText_ && run_ > kIdentifierLimit) {
                tooLong(kIdentifierLimit, "an identifier");
                return stop(p, false);
            }
            if (run_ > kValueLimit) {
                tooLong(kValueLimit, "a text");
                return stop(p, false);
            }
            if (open == nullptr) return std::string_view::npos;
            p = to + 1;
            tag = static_cast<std::size_t>(p - start);
            state_ = State::kOpen;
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
                last_ = 0;
                ++p;
            } else {
                state_ = State::kName;
                attributes_ = 0;
                name_.clear();
                endTag_ = *p == '/';
                if (endTag_) ++p;
            }
            break;
        case State::kBang:
            if (*p == '-') {
                state_ = State::kBangDash;
            } else {
                state_ = State::kSection;
                section_ = *p == '[';
                last_ = before_ = 0;
            }
            ++p;
            break;
        case State::kBangDash:
            state_ = *p == '-' ? State::kComment : State::kSection;
            section_ = false;
            last_ = before_ = 0;
            ++p;
            break;
        case State::kName:
        case State::kAttributeName: {
            const bool element = state_ == State::kName;
            const char* from = p;
            while (p < end && NameByte(*p)) ++p;
            const std::size_t room = kNameKept - std::min(kNameKept, name_.size());
            name_.append(from, std::min(room, static_cast<std::size_t>(p - from)));
            run_ += static_cast<std::size_t>(p - from);
            if (p == end) {
                if (run_ > kValueLimit + kTagSlack) {
                    tooLong(kValueLimit + kTagSlack, "a tag");
                    return stop(p, true);
                }
                break;
            }
            if (!(element ? ElementName() : AttributeName())) return stop(p, true);
            state_ = State::kTag;
            break;
        }
        case State::kTag:
            for (; p < end; ++p) {
                const char c = *p;
                ++run_;
                if (c == '"' || c == '\'') {
                    quote_ = c;
                    value_ = 0;
                    state_ = State::kQuote;
                    ++p;
                    break;
                }
                if (c == '>') {
                    if (run_ > kValueLimit + kTagSlack) break;
                    state_ = State::kText;
                    // After a start tag (not "/>") comes the element's text.
                    const bool closed = p > start ? p[-1] == '/' : last_ == '/';
                    if (closed) idText_ = false;
                    run_ = 0;
                    ++p;
                    break;
                }
                if (c == '=' && ++attributes_ > kAttributeLimit) {
                    Pass("a tag of more than " + std::to_string(kAttributeLimit) +
                         " attributes and namespace declarations, more than any element of the "
                         "format has (XML parsers check them against each other in time that "
                         "grows with the square of their number); the document is not read "
                         "further");
                    return stop(p, true);
                }
                if (NameByte(c)) {
                    name_.clear();
                    state_ = State::kAttributeName;
                    break;
                }
                last_ = c;
            }
            if (run_ > kValueLimit + kTagSlack) {
                tooLong(kValueLimit + kTagSlack, "a tag");
                return stop(p, true);
            }
            break;
        case State::kQuote: {
            const void* close = std::memchr(p, quote_, static_cast<std::size_t>(end - p));
            const char* to = close != nullptr ? static_cast<const char*>(close) : end;
            value_ += static_cast<std::size_t>(to - p);
            run_ += static_cast<std::size_t>(to - p);
            p = to;
            if (identifier_ && value_ > kIdentifierLimit) {
                tooLong(kIdentifierLimit, "an identifier");
                return stop(p, true);
            }
            if (value_ > kValueLimit) {
                tooLong(kValueLimit, "an attribute value");
                return stop(p, true);
            }
            if (close == nullptr) return std::string_view::npos;
            ++p;
            ++run_;
            state_ = State::kTag;
            last_ = quote_;
            break;
        }
        case State::kComment:
        case State::kSection:
        case State::kPI:
            for (; p < end; ++p) {
                const char c = *p;
                ++run_;
                const bool ends =
                    c == '>' && (state_ == State::kComment ? last_ == '-' && before_ == '-'
                                 : state_ == State::kPI    ? last_ == '?'
                                 : section_                ? last_ == ']' && before_ == ']'
                                                           : true);
                before_ = last_;
                last_ = c;
                if (ends) {
                    if (run_ > kValueLimit + kTagSlack) break;
                    state_ = State::kText;
                    run_ = 0;
                    ++p;
                    break;
                }
            }
            if (run_ > kValueLimit + kTagSlack) {
                tooLong(kValueLimit + kTagSlack,
                        "a comment, section or processing instruction (a conversion writes none)");
                return stop(p, true);
            }
            break;
        }
    }
    return std::string_view::npos;
}

} // namespace talvxml::verify
