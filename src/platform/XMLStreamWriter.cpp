// The streaming XML writer. Escaping scans runs of plain bytes and copies each run at once.
#include "XMLStreamWriter.h"

#include <array>
#include <bit>
#include <cstring>

#include "FormatNames.h"
#include "OXEStatus.h"
#include "XmlCharacters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum ByteKind : std::uint8_t {
    kPlain = 0,        // copied as it is
    kEscape = 1,       // written as an entity or character reference
    kInvalid = 2,      // a C0 control XML 1.0 cannot carry: becomes U+FFFD
    kMaybeNonChar = 3, // 0xEF: the lead byte of U+FFFE and U+FFFF
};

constexpr std::array<std::uint8_t, 256> MakeTable(bool attribute) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        if (talvxml::IsUncarriable(static_cast<char32_t>(c))) table[c] = kInvalid;
    }
    table['\n'] = attribute ? kEscape : kPlain;
    table['\t'] = attribute ? kEscape : kPlain;
    table['\r'] = kEscape;
    table['&'] = kEscape;
    table['<'] = kEscape;
    table['>'] = attribute ? kPlain : kEscape;
    table['"'] = attribute ? kEscape : kPlain;
    table[0xEF] = kMaybeNonChar;
    return table;
}

constexpr auto kTextTable = MakeTable(false);
constexpr auto kAttributeTable = MakeTable(true);
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

std::string_view Reference(unsigned char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return kReplacement;
    }
}

#if defined(__SSE2__)
// Bit k set when byte k of `bytes` may need a change: a byte below 0x20, "&", "<", 0xEF, and
// '"' in an attribute value or ">" in text. No bit set: all sixteen are copied as they are.
inline int AttentionMask(__m128i bytes, bool attribute) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    __m128i found = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF))));
    found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(attribute ? '"' : '>')));
    return _mm_movemask_epi8(found);
}

std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t Load4(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Sixteen bytes that hold the `n` (1 to 15) bytes from `p` and nothing else, some of them twice:
// enough to ask AttentionMask whether any of them needs a change.
__m128i CoverShort(const unsigned char* p, std::size_t n) {
    if (n >= 8) {
        return _mm_set_epi64x(static_cast<long long>(Load8(p + n - 8)),
                              static_cast<long long>(Load8(p)));
    }
    if (n >= 4) {
        const auto head = static_cast<int>(Load4(p));
        const auto tail = static_cast<int>(Load4(p + n - 4));
        return _mm_set_epi32(tail, head, tail, head);
    }
    const auto a = static_cast<char>(p[0]);
    const auto b = static_cast<char>(p[n / 2]);
    const auto c = static_cast<char>(p[n - 1]);
    return _mm_setr_epi8(a, b, c, a, b, c, a, b, c, a, b, c, a, b, c, a);
}
#endif

constexpr std::uint8_t kHasChildren = 1;
constexpr std::uint8_t kHasText = 2;

// True when code point `c` may stand in an XML 1.0 name (first: at its start).
constexpr bool IsNameChar(char32_t c, bool first) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':') return true;
    const bool start = (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
                       (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
                       (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
                       (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
                       (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
                       (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
    if (start) return true;
    if (first) return false;
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// For ASCII bytes: kNameStart when the byte may start a name, kNameFollow when it may stand
// later in one. Bytes from 0x80 have neither: they take the slow path, character by character.
constexpr std::uint8_t kNameStart = 1;
constexpr std::uint8_t kNameFollow = 2;
constexpr std::array<std::uint8_t, 256> MakeNameTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < 0x80; ++c) {
        if (IsNameChar(static_cast<char32_t>(c), true)) table[c] |= kNameStart;
        if (IsNameChar(static_cast<char32_t>(c), false)) table[c] |= kNameFollow;
    }
    return table;
}
constexpr auto kNameTable = MakeNameTable();

#if defined(__SSE2__)
// True when each of the sixteen bytes may follow in an ASCII name: a letter, a digit, "_", ":",
// "." or "-".
inline bool AllNameFollowBytes(__m128i bytes) {
    const auto inRange = [](__m128i c, char lo, char hi) { // lo <= c <= hi, unsigned
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(lo)), c),
                             _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(hi)), c));
    };
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // A to Z become a to z
    __m128i ok = inRange(folded, 'a', 'z');
    ok = _mm_or_si128(ok, inRange(bytes, '0', ':')); // the digits and ":"
    ok = _mm_or_si128(ok, inRange(bytes, '-', '.'));
    ok = _mm_or_si128(ok, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')));
    return _mm_movemask_epi8(ok) == 0xFFFF;
}
#endif

// True when `name` is a non-empty ASCII name that needs no change: the usual case.
bool IsPlainAsciiName(std::string_view name) {
    if (name.empty()) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    if ((kNameTable[s[0]] & kNameStart) == 0) return false;
    const std::size_t n = name.size();
    std::size_t i = 1;
#if defined(__SSE2__)
    // Long names sixteen bytes at a time; the usual short ones byte by byte.
    for (; n - i >= 16; i += 16) {
        if (!AllNameFollowBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))))
            return false;
    }
#endif
    unsigned all = kNameFollow;
    for (; i < n; ++i) all &= kNameTable[s[i]];
    return all != 0;
}

// Appends `name` (valid UTF-8) as it can stand in a tag: each character that a name cannot
// hold there becomes "_", and an empty name is "_".
void AppendValidName(std::string_view name, std::string& out) {
    if (IsPlainAsciiName(name)) {
        out.append(name);
        return;
    }
    if (name.empty()) out += '_';
    const auto* s = reinterpret_cast<const unsigned char*>(name.data());
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = s[i] < 0x80 ? 1 : s[i] < 0xE0 ? 2 : s[i] < 0xF0 ? 3 : 4;
        if (length > name.size() - i) length = name.size() - i;
        char32_t c = length == 1 ? s[i] : s[i] & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        if (IsNameChar(c, i == 0)) {
            out.append(name.data() + i, length);
        } else {
            out += '_';
        }
        i += length;
    }
}

// Plain bytes from a caller that has no platform string: made valid UTF-8 first.
std::string_view ValidUtf8(std::string_view bytes, std::string& scratch) {
    if (talvxml::IsValidUtf8(bytes)) return bytes;
    scratch.clear();
    talvxml::AppendWindows1252AsUtf8(bytes, scratch);
    return scratch;
}

} // namespace

XMLStreamWriter::XMLStreamWriter(XMLSink& sink, std::size_t bufferSize)
    : sink_(sink),
      capacity_(bufferSize < 256 ? 256 : bufferSize),
      buffer_(new char[capacity_]),
      names_(256) {
    Put(talvxml::format::kDeclaration);
}

void XMLStreamWriter::Flush() {
    if (used_ > 0 && sinkStatus_ >= 0) {
        const long status = sink_.Write(buffer_.get(), used_);
        if (status < 0) sinkStatus_ = status;
    }
    used_ = 0;
}

void XMLStreamWriter::PutSlow(const char* data, std::size_t size) {
    Flush();
    if (size >= capacity_) {
        if (sinkStatus_ >= 0) {
            const long status = sink_.Write(data, size);
            if (status < 0) sinkStatus_ = status;
        }
        return;
    }
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
}

void XMLStreamWriter::NewLineAndDeepIndent(std::size_t depth) {
    std::size_t width = 2 * depth;
    const std::size_t first = width < kIndentBlanks ? width : kIndentBlanks;
    Put(kNewLineAndBlanks, 1 + first);
    for (width -= first; width > 0;) {
        const std::size_t chunk = width < kIndentBlanks ? width : kIndentBlanks;
        Put(kNewLineAndBlanks + 1, chunk);
        width -= chunk;
    }
}

bool XMLStreamWriter::IsPlainName(std::string_view name) {
    const std::size_t n = name.size();
    if (n == 0 || n > 16) return IsPlainAsciiName(name);
    // Of up to 16 bytes, the size and two words that cover all of them tell names apart exactly.
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    std::uint64_t head;
    std::uint64_t tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + n - 4, 4);
        head = first | (static_cast<std::uint64_t>(last) << 32);
    } else {
        head = p[0] | (static_cast<std::uint64_t>(p[n / 2]) << 8) |
               (static_cast<std::uint64_t>(p[n - 1]) << 16);
    }
    const std::uint64_t mix = (head ^ (tail >> 3) ^ n) * 0x9E3779B97F4A7C15ULL;
    // Four places a name can be remembered in, one after the other; mostly it is in the first.
    const std::size_t home = static_cast<std::size_t>(mix >> 56);
    const KnownName& first = knownNames_[home];
    if (first.size == n && first.head == head && first.tail == tail) return true;
    std::size_t free = first.size == 0 ? home : kKnownNames;
    for (std::size_t k = 1; k < 4; ++k) {
        const KnownName& known = knownNames_[(home + k) % kKnownNames];
        if (known.size == n && known.head == head && known.tail == tail) return true;
        if (known.size == 0 && free == kKnownNames) free = (home + k) % kKnownNames;
    }
    if (!IsPlainAsciiName(name)) return false;
    // All four taken: the name takes the first place, so that the table never stops learning.
    knownNames_[free == kKnownNames ? home : free] = {head, tail, static_cast<std::uint32_t>(n)};
    return true;
}

void XMLStreamWriter::AppendName(std::string_view name, OpenElement& element) {
    if (!IsPlainName(name)) {
        std::string valid;
        AppendValidName(name, valid);
        AppendWrittenName(valid, element);
        return;
    }
    AppendWrittenName(name, element);
}

void XMLStreamWriter::AppendWrittenName(std::string_view name, OpenElement& element) {
    if (name.size() > names_.size() - namesUsed_) names_.resize(2 * (namesUsed_ + name.size()));
    CopyBytes(names_.data() + namesUsed_, name.data(), name.size());
    element.nameStart = static_cast<std::uint32_t>(namesUsed_);
    element.nameSize = static_cast<std::uint32_t>(name.size());
    namesUsed_ += name.size();
    Put(name);
}

void XMLStreamWriter::AppendEscaped(std::string_view text, bool attribute) {
#if defined(__SSE2__)
    // Most texts are plain: a look at all of them, then one copy.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t clean = 0; // the bytes before this one need no change
    if (n < 16) {
        if (n == 0) return;
        if (AttentionMask(CoverShort(s, n), attribute) == 0) {
            Put(text.data(), n);
            return;
        }
    } else {
        while (n - clean >= 16 &&
               AttentionMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + clean)),
                             attribute) == 0) {
            clean += 16;
        }
        if (clean == n ||
            (n - clean < 16 &&
             AttentionMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)),
                           attribute) == 0)) {
            Put(text.data(), n);
            return;
        }
    }
    AppendEscapedFrom(text, attribute, clean);
#else
    AppendEscapedFrom(text, attribute, 0);
#endif
}

void XMLStreamWriter::AppendEscapedFrom(std::string_view text, bool attribute, std::size_t clean) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const auto& table = attribute ? kAttributeTable : kTextTable;
    std::size_t run = 0; // start of the plain bytes not yet copied
    std::size_t i = clean;
    // Looks at the byte at i and moves past it (or past the three bytes of U+FFFE or U+FFFF).
    const auto step = [&] {
        const std::uint8_t kind = table[s[i]];
        if (kind == kPlain) {
            ++i;
            return;
        }
        if (kind == kMaybeNonChar) {
            if (i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) {
                Put(text.data() + run, i - run);
                Put(kReplacement);
                i += 3;
                run = i;
            } else {
                ++i;
            }
            return;
        }
        Put(text.data() + run, i - run);
        Put(Reference(s[i]));
        ++i;
        run = i;
    };
#if defined(__SSE2__)
    // Sixteen bytes at a time, straight to the next byte that may need a change.
    while (n - i >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = AttentionMask(bytes, attribute);
        if (mask == 0) {
            i += 16;
            continue;
        }
        // Byte by byte from the first such byte to the end of these sixteen.
        const std::size_t stop = i + 16;
        i += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        while (i < stop) step(); // step moves i on
    }
    // The last few bytes: when none of them needs a change, they go with the run.
    if (i < n && AttentionMask(CoverShort(s + i, n - i), attribute) == 0) i = n;
#endif
    while (i < n) step();
    Put(text.data() + run, n - run);
}

void XMLStreamWriter::CloseStartTag() {
    if (startTagOpen_) {
        Put('>');
        startTagOpen_ = false;
    }
}

long XMLStreamWriter::StartElement(std::string_view name) {
    if (ignoredDepth_ > 0 || rootClosed_) {
        ++ignoredDepth_; // a second root element would not be well-formed
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    CloseStartTag();
    if (!open_.empty()) {
        std::uint8_t& parent = open_.back().flags;
        parent |= kHasChildren;
        if ((parent & kHasText) == 0) NewLineAndIndent(open_.size());
    } else {
        Put('\n');
    }
    Put('<');
    AppendName(name, open_.emplace_back());
    startTagOpen_ = true;
    tagAttributes_.clear();
    return sinkStatus_;
}

long XMLStreamWriter::AddAttribute(std::string_view name, std::string_view value) {
    std::string nameScratch, valueScratch;
    return AddAttributeUtf8(ValidUtf8(name, nameScratch), ValidUtf8(value, valueScratch));
}

long XMLStreamWriter::AddAttributeUtf8(std::string_view name, std::string_view value) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (!startTagOpen_) {
        usageStatus_ = OXE_E_WRITER_USAGE; // after content, an attribute has no place
        return OXE_E_WRITER_USAGE;
    }
    // The name as it will be written goes after the tag's earlier names, to catch a second
    // attribute of the same name.
    const std::size_t from = tagAttributes_.size();
    if (IsPlainName(name)) {
        tagAttributes_.append(name);
    } else {
        AppendValidName(name, tagAttributes_);
    }
    const std::string_view written = std::string_view(tagAttributes_).substr(from);
    for (std::size_t at = 0; at < from;) {
        const std::size_t end = tagAttributes_.find('\0', at);
        if (std::string_view(tagAttributes_).substr(at, end - at) == written) {
            tagAttributes_.resize(from);
            usageStatus_ = OXE_E_WRITER_USAGE;
            return OXE_E_WRITER_USAGE;
        }
        at = end + 1;
    }
    Put(' ');
    Put(written);
    tagAttributes_ += '\0';
    Put("=\"", 2);
    AppendEscaped(value, true);
    Put('"');
    return sinkStatus_;
}

long XMLStreamWriter::WriteText(std::string_view text) {
    std::string scratch;
    return WriteTextUtf8(ValidUtf8(text, scratch));
}

long XMLStreamWriter::WriteTextUtf8(std::string_view text) {
    if (ignoredDepth_ > 0) return OXE_E_WRITER_USAGE;
    if (open_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE; // text outside the root element
        return OXE_E_WRITER_USAGE;
    }
    if (text.empty()) return sinkStatus_;
    CloseStartTag();
    open_.back().flags |= kHasText;
    AppendEscaped(text, false);
    return sinkStatus_;
}

long XMLStreamWriter::EndElement() {
    if (ignoredDepth_ > 0) {
        --ignoredDepth_;
        return OXE_E_WRITER_USAGE;
    }
    if (open_.empty()) {
        usageStatus_ = OXE_E_WRITER_USAGE;
        return OXE_E_WRITER_USAGE;
    }
    const OpenElement element = open_.back();
    open_.pop_back();
    if (startTagOpen_) {
        Put("/>", 2);
        startTagOpen_ = false;
    } else {
        if (element.flags == kHasChildren) NewLineAndIndent(open_.size());
        const std::size_t size = element.nameSize;
        if (size + 3 <= capacity_ - used_) {
            char* to = buffer_.get() + used_; // "</name>" under one check of the room
            to[0] = '<';
            to[1] = '/';
            CopyBytes(to + 2, names_.data() + element.nameStart, size);
            to[size + 2] = '>';
            used_ += size + 3;
        } else {
            Put("</", 2);
            Put(names_.data() + element.nameStart, size);
            Put('>');
        }
    }
    namesUsed_ = element.nameStart;
    if (open_.empty()) rootClosed_ = true;
    return sinkStatus_;
}

long XMLStreamWriter::Finish() {
    if (!open_.empty() || ignoredDepth_ > 0) {
        Flush();
        return OXE_E_INCOMPLETE_DOCUMENT;
    }
    Put('\n');
    Flush();
    if (sinkStatus_ < 0) return sinkStatus_;
    if (!rootClosed_) return OXE_E_INCOMPLETE_DOCUMENT; // no root element: not a document
    return usageStatus_;
}
