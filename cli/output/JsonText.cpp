// JSON strings, base64 and seconds, written piece by piece without allocation.
#include "output/JsonText.h"

#include <talvxml/OXEUnicodeString.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace talvxml::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when its first byte
// starts none.
std::size_t Utf8Length(std::string_view s) {
    // Reads the first byte unasked, so `s` must not be empty.
    const auto lead = static_cast<unsigned char>(s[0]);
    // The lead byte only proposes a length. A stray continuation byte (0x80 to 0xBF) gives 0,
    // while one that is never valid, such as 0xFF, gives 4 and is left for IsValidUtf8 to refuse.
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    // A sequence cut off by the end of the text counts as malformed.
    if (length == 0 || s.size() < length) return 0;
    return IsValidUtf8(s.substr(0, length)) ? length : 0;
}

constexpr char kHex[] = "0123456789abcdef";

// Writes `value` in decimal.
void PutDecimal(ByteSink& out, std::uint64_t value) {
    // Enough for the largest 64-bit value, 18446744073709551615, which has 20 digits.
    char digits[20];
    std::size_t n = 0;
    // The digits come out lowest first (405 as 5, 0, 4) and are put in reverse. The test at the
    // end lets 0 still write one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out.Put(digits[--n]);
}

} // namespace

void PutJsonString(ByteSink& out, std::string_view bytes) {
    out.Put('"');
    JsonStringSink(out).Put(bytes);
    out.Put('"');
}

void JsonStringSink::Put(std::string_view bytes) {
    ByteSink& out = out_;
    while (!bytes.empty()) {
        // The longest run that needs no escape goes out in one piece.
        std::size_t plain = 0;
        for (;;) {
            if (plain == bytes.size()) break;
            const auto c = static_cast<unsigned char>(bytes[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) break;
            if (c < 0x80) {
                ++plain;
                continue;
            }
            const std::size_t length = Utf8Length(bytes.substr(plain));
            if (length == 0) break;
            plain += length;
        }
        out.Put(bytes.substr(0, plain));
        bytes.remove_prefix(plain);
        if (bytes.empty()) break;
        const auto c = static_cast<unsigned char>(bytes[0]);
        bytes.remove_prefix(1);
        switch (c) {
        case '"': out.Put("\\\""); break;
        case '\\': out.Put("\\\\"); break;
        case '\b': out.Put("\\b"); break;
        case '\f': out.Put("\\f"); break;
        case '\n': out.Put("\\n"); break;
        case '\r': out.Put("\\r"); break;
        case '\t': out.Put("\\t"); break;
        default:
            // A byte this high stops the run above only when Utf8Length refused it.
            if (c >= 0x80) {
                out.Put("\\ufffd");
            } else {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.Put(std::string_view(escape, sizeof escape));
            }
        }
    }
}

void PutJsonBase64(ByteSink& out, std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.Put('"');
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Shifts for missing bytes too, so that those present stay at the top of the 24 bits.
            // A lone "M" (0x4D) makes 0x4D0000, whose first two groups of six bits are 19 and 16:
            // "TQ==".
            group <<= 8;
            if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
        }
        const char quad[] = {kAlphabet[(group >> 18) & 63], kAlphabet[(group >> 12) & 63],
                             n > 1 ? kAlphabet[(group >> 6) & 63] : '=',
                             n > 2 ? kAlphabet[group & 63] : '='};
        out.Put(std::string_view(quad, sizeof quad));
    }
    out.Put('"');
}

void PutJsonSeconds(ByteSink& out, double seconds) {
    // Rounded to whole microseconds before the split, so that a carry reaches the seconds:
    // 1.9999996 becomes 2000000 and prints 2.000000. The comparison is false for NaN as well,
    // which prints as 0.
    const std::uint64_t micros =
        seconds > 0 ? static_cast<std::uint64_t>(std::llround(seconds * 1e6)) : std::uint64_t{0};
    PutDecimal(out, micros / 1000000);
    out.Put('.');
    char fraction[6];
    std::uint64_t rest = micros % 1000000;
    // Filled from the last digit back over all six places, which keeps the leading zeros: 4211
    // gives 004211.
    for (std::size_t k = sizeof fraction; k > 0; --k) {
        fraction[k - 1] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    out.Put(std::string_view(fraction, sizeof fraction));
}

} // namespace talvxml::cli
