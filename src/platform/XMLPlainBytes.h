// The XML writer's one look at its input: how many bytes of a text, an attribute value or a name
// can be copied into the document as they are. A vector version and its scalar twin, with the
// same signature and the same result for every input.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "XmlCharacters.h"

// SSE2: every x86-64 processor has it (MSVC says so with _M_X64, the others with __SSE2__).
#if defined(__SSE2__) || defined(_M_X64)
#define TALVXML_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace talvxml::xml {

// Where bytes are to stand in the document.
enum class ByteContext : std::uint8_t {
    // Element content: every byte but "&", "<", ">", CR, the C0 controls that XML cannot carry
    // (IsUncarriable), and 0xEF (the lead byte of U+FFFE and U+FFFF, which the caller looks at).
    kText,
    // An attribute value: every byte but "&", "<", '"', TAB, LF, CR, the C0 controls that XML
    // cannot carry, and 0xEF.
    kAttributeValue,
    // An element or attribute name of ASCII: a letter, "_" or ":" first, then also digits, "-"
    // and "."; any other byte, every byte from 0x80 among them, ends the plain part.
    kName,
    // Both element content and an attribute value: the bytes plain in each of them.
    kTextAndValue,
};

// U+FFFD, which stands for a character XML cannot carry.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What the writer writes for a byte that does not stand as it is in its context: its reference,
// or U+FFFD for a C0 control that XML cannot carry (IsUncarriable). The checker reads back the
// same references and no others.
constexpr std::string_view Reference(unsigned char c) {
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

namespace detail {

constexpr std::uint8_t kPlainText = 1;
constexpr std::uint8_t kPlainAttribute = 2;
constexpr std::uint8_t kNameStart = 4;
constexpr std::uint8_t kNameFollow = 8;

constexpr std::array<std::uint8_t, 256> MakeClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t c = 0; c < 0x100; ++c) {
        // A single byte that XML cannot carry becomes U+FFFD: plain nowhere.
        if (c >= 0x80 || !IsUncarriable(static_cast<char32_t>(c))) {
            classes[c] = kPlainText | kPlainAttribute;
        }
    }
    // What stays of the C0 controls: TAB and LF stand in text, each is a reference in a value.
    classes['\t'] = classes['\n'] = kPlainText;
    // U+FFFE and U+FFFF, which XML cannot carry either, are three bytes from 0xEF on.
    static_assert(IsUncarriable(0xFFFE) && IsUncarriable(0xFFFF) && !IsUncarriable(0xFFFD));
    classes['\r'] = classes['&'] = classes['<'] = classes[0xEF] = 0;
    classes['>'] = kPlainAttribute;
    classes['"'] = kPlainText;
    for (std::size_t c = 0; c < 0x80; ++c) {
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
        const bool follow = letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (letter) classes[c] |= kNameStart;
        if (follow) classes[c] |= kNameFollow;
    }
    return classes;
}
inline constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

constexpr std::uint8_t PlainClass(ByteContext context) {
    switch (context) {
    case ByteContext::kText: return kPlainText;
    case ByteContext::kAttributeValue: return kPlainAttribute;
    case ByteContext::kName: return kNameFollow;
    case ByteContext::kTextAndValue: break;
    }
    return kPlainText | kPlainAttribute;
}

// True when byte class `classes` has every bit of `plain`.
constexpr bool Plain(std::uint8_t classes, std::uint8_t plain) {
    return (classes & plain) == plain;
}

} // namespace detail

// The number of bytes at the start of `bytes` that stand in `context` as they are, a byte at a
// time: the twin that PlainPrefixVector is held to, and what PlainPrefix is without vectors.
inline std::size_t PlainPrefixScalar(std::string_view bytes, ByteContext context) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    if (context == ByteContext::kName) {
        if (n == 0 || (detail::kClasses[s[0]] & detail::kNameStart) == 0) return 0;
        i = 1;
    }
    const std::uint8_t plain = detail::PlainClass(context);
    while (i < n && detail::Plain(detail::kClasses[s[i]], plain)) ++i;
    return i;
}

#if defined(TALVXML_HAVE_SSE2)
namespace detail {

// Bit k set when byte k of `v` does not stand as it is in `context` (for kName: may not
// follow in a name).
template <ByteContext context>
inline unsigned NotPlainMask(__m128i v) {
    const auto equal = [v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    if constexpr (context == ByteContext::kName) {
        const auto inRange = [](__m128i c, char lo, char hi) { // lo <= c <= hi, unsigned
            return _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(lo)), c),
                                 _mm_cmpeq_epi8(_mm_min_epu8(c, _mm_set1_epi8(hi)), c));
        };
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi8(0x20)); // A to Z become a to z
        __m128i ok = inRange(folded, 'a', 'z');
        ok = _mm_or_si128(ok, inRange(v, '0', ':')); // the digits and ":"
        ok = _mm_or_si128(ok, inRange(v, '-', '.'));
        ok = _mm_or_si128(ok, equal('_'));
        return ~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFF;
    } else {
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
        __m128i found = _mm_or_si128(equal('&'), equal('<'));
        found = _mm_or_si128(found, equal(static_cast<char>(0xEF)));
        if constexpr (context == ByteContext::kText) {
            const __m128i allowed = _mm_or_si128(equal('\t'), equal('\n'));
            found = _mm_or_si128(found, _mm_andnot_si128(allowed, control));
            found = _mm_or_si128(found, equal('>'));
        } else {
            found = _mm_or_si128(found, control);
            found = _mm_or_si128(found, equal('"'));
            if constexpr (context == ByteContext::kTextAndValue) {
                found = _mm_or_si128(found, equal('>'));
            }
        }
        return static_cast<unsigned>(_mm_movemask_epi8(found));
    }
}

inline __m128i Load16(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <typename Word>
Word LoadWord(const unsigned char* p) {
    Word word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Sixteen bytes that hold the `n` (4 to 15) bytes from `p` and nothing else, some of them
// twice: enough to ask whether all of them are plain, without reading past them.
inline __m128i CoverShort(const unsigned char* p, std::size_t n) {
    if (n >= 8) {
        return _mm_set_epi64x(static_cast<long long>(LoadWord<std::uint64_t>(p + n - 8)),
                              static_cast<long long>(LoadWord<std::uint64_t>(p)));
    }
    const auto head = static_cast<int>(LoadWord<std::uint32_t>(p));
    const auto tail = static_cast<int>(LoadWord<std::uint32_t>(p + n - 4));
    return _mm_set_epi32(tail, head, tail, head);
}

template <ByteContext context>
std::size_t ScalarFrom(const unsigned char* s, std::size_t n, std::size_t i) {
    while (i < n && Plain(kClasses[s[i]], PlainClass(context))) ++i;
    return i;
}

// From byte `from` on, sixteen bytes at a time; a few bytes one by one.
template <ByteContext context>
std::size_t VectorFrom(const unsigned char* s, std::size_t n, std::size_t from) {
    const std::size_t left = n - from;
    if (left < 16) {
        if (left < 4 || NotPlainMask<context>(CoverShort(s + from, left)) != 0) {
            return ScalarFrom<context>(s, n, from); // few bytes, or which one is not plain
        }
        return n;
    }
    std::size_t i = from;
    for (; n - i >= 16; i += 16) {
        const unsigned mask = NotPlainMask<context>(Load16(s + i));
        if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
    }
    if (i == n) return n;
    // The last sixteen bytes; those before i are plain, so the first bit set is at i or later.
    const unsigned mask = NotPlainMask<context>(Load16(s + n - 16));
    return mask == 0 ? n : n - 16 + static_cast<std::size_t>(std::countr_zero(mask));
}

template <ByteContext context>
std::size_t VectorPrefix(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if constexpr (context == ByteContext::kName) {
        if (n == 0 || (kClasses[s[0]] & kNameStart) == 0) return 0;
        return VectorFrom<context>(s, n, 1);
    } else {
        return VectorFrom<context>(s, n, 0);
    }
}

} // namespace detail

// PlainPrefixScalar sixteen bytes at a time (SSE2).
inline std::size_t PlainPrefixVector(std::string_view bytes, ByteContext context) {
    switch (context) {
    case ByteContext::kText: return detail::VectorPrefix<ByteContext::kText>(bytes);
    case ByteContext::kAttributeValue:
        return detail::VectorPrefix<ByteContext::kAttributeValue>(bytes);
    case ByteContext::kTextAndValue: return detail::VectorPrefix<ByteContext::kTextAndValue>(bytes);
    case ByteContext::kName: break;
    }
    return detail::VectorPrefix<ByteContext::kName>(bytes);
}
inline constexpr bool kHaveVectorPlainPrefix = true;
#else
inline std::size_t PlainPrefixVector(std::string_view bytes, ByteContext context) {
    return PlainPrefixScalar(bytes, context);
}
inline constexpr bool kHaveVectorPlainPrefix = false;
#endif

// What the writer uses: the vector version, or its scalar twin when the build turns vectors off
// (TALVXML_SIMD=OFF) or the target has none.
inline std::size_t PlainPrefix(std::string_view bytes, ByteContext context) {
#if defined(TALVXML_SCALAR_ONLY)
    return PlainPrefixScalar(bytes, context);
#else
    return PlainPrefixVector(bytes, context);
#endif
}

} // namespace talvxml::xml
