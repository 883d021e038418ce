// The platform string on UTF-8 storage, with a Windows-1252 reading of bytes that are not UTF-8.
#include "OXEUnicodeString.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>

namespace talvxml {

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Skip ASCII eight bytes at a time where possible.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) != 0) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0; // no overlong forms
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90; // no overlong forms
            if (c == 0xF4) hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
        }
        p += extra + 1;
    }
    return true;
}

void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out) {
    // Code points of 0x80..0x9F; the five undefined bytes keep their own number.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    out.reserve(out.size() + bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        char32_t cp = c;
        if (c >= 0x80 && c <= 0x9F) cp = high[c - 0x80];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

} // namespace talvxml

namespace talvxml::detail {

static_assert(sizeof(CompactBytes) == CompactBytes::kInline + 1);
static_assert(sizeof(void*) != 8 || sizeof(OXEUnicodeString) == 32,
              "a list entry stays at 32 bytes on 64-bit hosts");

char* CompactBytes::NewBlock(std::size_t capacity) {
    char* block = static_cast<char*>(std::malloc(sizeof(std::size_t) + capacity + 1));
    if (block == nullptr) throw std::bad_alloc();
    std::memcpy(block, &capacity, sizeof capacity);
    return block;
}

void CompactBytes::Adopt(char* block) {
    Release();
    std::memcpy(raw_, &block, sizeof block);
    raw_[kInline] = static_cast<char>(kOnHeap);
}

void CompactBytes::assign(const char* from, std::size_t n) {
    if (n > Capacity()) {
        // `from` may lie in the old bytes: copy it before they go.
        char* block = NewBlock(n);
        std::memcpy(block + sizeof(std::size_t), from, n);
        Adopt(block);
    } else if (n > 0) {
        std::memmove(data(), from, n);
    }
    SetSize(n);
}

void CompactBytes::append(const char* from, std::size_t n) {
    const std::size_t old = size();
    if (n > Capacity() - old) {
        const char* base = data();
        char* block = NewBlock(std::max(old + n, 2 * Capacity()));
        char* bytes = block + sizeof(std::size_t);
        std::memcpy(bytes, base, old);
        // The old block is freed only after this copy: `from` may lie in it (self-append).
        std::memcpy(bytes + old, from, n);
        Adopt(block);
    } else if (n > 0) {
        std::memmove(data() + old, from, n);
    }
    SetSize(old + n);
}

} // namespace talvxml::detail

namespace {
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Number of characters of valid UTF-8: the bytes that are not continuation bytes.
std::size_t CountChars(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::size_t continuations = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        // A continuation byte is 10xxxxxx: its high bit set and the next one clear.
        const std::uint64_t marks = word & ~(word << 1) & 0x8080808080808080ULL;
        continuations += static_cast<std::size_t>(std::popcount(marks));
    }
    for (; n > 0; ++p, --n) continuations += IsContinuation(*p) ? 1U : 0U;
    return bytes.size() - continuations;
}
} // namespace

OXEUnicodeString::OXEUnicodeString(const char* narrow) {
    if (narrow != nullptr) Assign(std::string_view(narrow));
}

OXEUnicodeString::OXEUnicodeString(const char* narrow, std::size_t bytes) {
    if (narrow != nullptr) Assign(std::string_view(narrow, bytes));
}

OXEUnicodeString::OXEUnicodeString(const OXEUnicodeString& other)
    : text_(other.text_),
      narrow_(other.narrow_ ? std::make_unique<std::string>(*other.narrow_) : nullptr) {}

OXEUnicodeString& OXEUnicodeString::operator=(const OXEUnicodeString& other) {
    if (this != &other) {
        text_ = other.text_;
        narrow_ = other.narrow_ ? std::make_unique<std::string>(*other.narrow_) : nullptr;
    }
    return *this;
}

void OXEUnicodeString::Assign(std::string_view narrow) {
    text_.clear();
    narrow_.reset();
    if (talvxml::IsValidUtf8(narrow)) {
        text_.assign(narrow);
    } else {
        std::string text;
        talvxml::AppendWindows1252AsUtf8(narrow, text);
        text_.assign(text);
        narrow_ = std::make_unique<std::string>(narrow);
    }
}

OXEUnicodeString& OXEUnicodeString::Append(const OXEUnicodeString& other) {
    if (narrow_ || other.narrow_) {
        // Keep the narrow form of the whole: this string's bytes, then the other's.
        std::string joined(NarrowView());
        joined += other.NarrowView();
        narrow_ = std::make_unique<std::string>(std::move(joined));
    }
    text_.append(other.text_.view());
    return *this;
}

OXEUnicodeString OXEUnicodeString::operator+(const OXEUnicodeString& other) const {
    OXEUnicodeString result(*this);
    result.Append(other);
    return result;
}

OXEUnicodeString OXEUnicodeString::operator+(const char* narrow) const {
    return *this + OXEUnicodeString(narrow);
}

long OXEUnicodeString::BuildFromNum(int number, const char* format) {
    if (format == nullptr || std::strcmp(format, "%d") != 0) return -7; // OXE_E_UNSUPPORTED
    // An int needs at most 11 characters; the buffer is as large as a string's own room, which
    // keeps the compiler's bounds analysis of the copy quiet.
    char digits[talvxml::detail::CompactBytes::kInline + 1];
    const auto [end, ec] = std::to_chars(digits, digits + 16, number);
    (void)ec; // an int always fits in 16 characters
    text_.assign(digits, static_cast<std::size_t>(end - digits));
    narrow_.reset();
    return 0;
}

int OXEUnicodeString::GetLengthInChar() const {
    return static_cast<int>(CountChars(text_.view()));
}

std::size_t OXEUnicodeString::ByteOffset(std::size_t fromByte, std::size_t chars) const {
    std::size_t i = fromByte;
    const char* bytes = text_.data();
    const std::size_t n = text_.size();
    // Eight ASCII bytes are eight characters.
    while (chars >= 8 && n - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) break;
        i += 8;
        chars -= 8;
    }
    while (chars > 0 && i < n) {
        ++i;
        while (i < n && IsContinuation(bytes[i])) ++i;
        --chars;
    }
    return i;
}

OXEUnicodeString OXEUnicodeString::SubString(int start, int length) const {
    OXEUnicodeString result;
    if (length < 1) return result;
    const std::size_t from = ByteOffset(0, static_cast<std::size_t>(std::max(start, 0)));
    const std::size_t to = ByteOffset(from, static_cast<std::size_t>(length));
    result.text_.assign(text_.data() + from, to - from);
    return result;
}

int OXEUnicodeString::SearchSubString(const OXEUnicodeString& text, int start,
                                      OXESearchMode mode) const {
    const std::string_view needle = text.View();
    const std::string_view haystack = View();
    const std::size_t from = ByteOffset(0, static_cast<std::size_t>(std::max(start, 0)));
    if (from > haystack.size() || needle.size() > haystack.size() - from) return -1;
    std::size_t found;
    if (mode == OXESearchBackward) {
        found = haystack.rfind(needle);
        if (found != std::string_view::npos && found < from) found = std::string_view::npos;
    } else {
        found = haystack.find(needle, from);
    }
    if (found == std::string_view::npos) return -1;
    return static_cast<int>(CountChars(haystack.substr(0, found)));
}

void OXEUnicodeString::ReplaceAll(const OXEUnicodeString& what, const OXEUnicodeString& with) {
    const std::string_view from = what.View();
    const std::string_view text = View();
    if (from.empty()) return;
    std::size_t pos = text.find(from);
    if (pos == std::string_view::npos) return;
    talvxml::detail::CompactBytes out; // a short result needs no heap at all
    std::size_t last = 0;
    while (pos != std::string_view::npos) {
        out.append(text.substr(last, pos - last));
        out.append(with.View());
        last = pos + from.size();
        pos = text.find(from, last);
    }
    out.append(text.substr(last));
    text_ = std::move(out);
    narrow_.reset();
}

void OXEUnicodeString::ToLower() {
    char* bytes = text_.data();
    for (std::size_t i = 0, n = text_.size(); i < n; ++i) {
        if (bytes[i] >= 'A' && bytes[i] <= 'Z') bytes[i] = static_cast<char>(bytes[i] - 'A' + 'a');
    }
    narrow_.reset();
}
