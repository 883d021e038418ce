// Problem texts (one line, cut, quoted, JSON) and the collector of a document's problems.
#include "Problems.h"

#include <algorithm>
#include <utility>

namespace talvxml::verify {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `text[at]` (no overlong form, no surrogate,
// nothing above U+10FFFF), or 0 when the bytes there are no such sequence.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(byte(i))) return 0;
    }
    return length;
}

// "\x1b" (`digits` 2) or "\u2028" (`digits` 4).
void AppendHex(std::string& out, char kind, int digits, unsigned value) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += kind;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The escape of a character that must not stand in a line of text, or "" for one that may.
// `code` is the character's code point, `bytes` its UTF-8 length.
bool AppendLineEscape(std::string& out, unsigned code) {
    switch (code) {
    case '\n': out += "\\n"; return true;
    case '\r': out += "\\r"; return true;
    case '\t': out += "\\t"; return true;
    default: break;
    }
    if (code < 0x20 || code == 0x7F) {
        AppendHex(out, 'x', 2, code);
        return true;
    }
    // The C1 controls, and the invisible characters that change how the rest of a line reads:
    // the marks and overrides of text direction (after U+202E a line reads backwards), the line
    // and paragraph separators, zero-width characters (the set that convert's lines escape).
    if ((code >= 0x80 && code <= 0x9F) || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
        (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) ||
        code == 0xFEFF) {
        AppendHex(out, 'u', 4, code);
        return true;
    }
    return false;
}

// The code point of the well-formed sequence of `length` bytes at `text[at]`.
unsigned CodePoint(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) return byte(0);
    unsigned code = byte(0) & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3Fu);
    return code;
}

} // namespace

std::string OneLine(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 8);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = std::max<std::size_t>(SequenceLength(text, at), 1);
        std::string piece;
        if (!AppendLineEscape(piece, length == 1 && static_cast<unsigned char>(text[at]) >= 0x80
                                         ? 0xFFFD // a byte that is not UTF-8: kept below
                                         : CodePoint(text, at, length))) {
            piece.assign(text.substr(at, length));
        }
        const std::size_t room = limit > kEllipsis.size() ? limit - kEllipsis.size() : 0;
        if (out.size() + piece.size() > room && at + length < text.size()) {
            out += kEllipsis;
            break;
        }
        out += piece;
        at += length;
    }
    return out;
}

std::string Quoted(std::string_view value) {
    if (value.size() <= kQuoteLimit) return "'" + std::string(value) + "'";
    std::size_t cut = kQuoteLimit;
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(value[cut]))) --cut;
    return "'" + std::string(value.substr(0, cut)) + std::string(kEllipsis) + "' (" +
           std::to_string(value.size()) + " bytes)";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = SequenceLength(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        const unsigned code = CodePoint(text, at, length);
        switch (code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029) {
                AppendHex(out, 'u', 4, code);
            } else {
                out.append(text.substr(at, length));
            }
        }
        at += length;
    }
    return out + "\"";
}

void ProblemSink::Add(std::int64_t line, std::string_view path, std::string_view message) {
    if (!Keeps()) {
        ++omitted_;
        return;
    }
    kept_.push_back({line, OneLine(path), OneLine(message)});
}

void ProblemSink::MoveInto(VerifyReport& report) {
    std::stable_sort(
        kept_.begin(), kept_.end(), [](const VerifyProblem& a, const VerifyProblem& b) {
            const auto order = [](std::int64_t line) { return line > 0 ? line : INT64_MAX; };
            return order(a.line) < order(b.line);
        });
    for (VerifyProblem& problem : kept_) report.problems.push_back(std::move(problem));
    report.omitted += omitted_;
    kept_.clear();
    omitted_ = 0;
}

} // namespace talvxml::verify
