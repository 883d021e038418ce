// Problem texts (one line, cut, quoted, JSON) and the collector of a document's problems.
#include "Problems.h"

#include <algorithm>
#include <utility>

#include "SteeringCharacters.h"

namespace talvxml::verify {

namespace {

// Turns arbitrary document text into bounded one-line messages and JSON literals, and gathers the
// problems of a document up to a limit. OneLine and JsonString walk their input one UTF-8
// character at a time and escape what may not stand as it is. ProblemSink::Add puts path and
// message through OneLine before it stores them, so callers may pass raw document text. MoveInto
// comes last: it sorts what was kept, hands it to the report and leaves the sink empty.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// "\x1b" (`digits` 2) or "\u2028" (`digits` 4).
void AppendHex(std::string& out, char kind, int digits, unsigned value) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '\\';
    out += kind;
    // The highest digit comes first: for 0x2028 and 4 digits the shifts 12, 8, 4 and 0 give
    // "2028". Bits above the given digits are dropped.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// The escape of a character that must not stand in a line of text, or "" for one that may.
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
    if (IsSteeringCharacter(code)) {
        AppendHex(out, 'u', 4, code);
        return true;
    }
    return false;
}

} // namespace

std::string OneLine(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 8);
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Character character = utf8::CharacterAt(text, at);
        // An invalid byte has length 0; counting it as 1 keeps the loop moving.
        const std::size_t length = std::max<std::size_t>(character.length, 1);
        std::string piece;
        // A byte that is not UTF-8 is written as "\xNN", as the command line writes it: a
        // terminal could take it for a control of its own (0x9B, the 8-bit CSI).
        if (character.length == 0) {
            constexpr char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(text[at]);
            piece = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        } else if (!AppendLineEscape(piece, character.codePoint)) {
            piece.assign(text.substr(at, length));
        }
        // Room is kept for the three bytes of the ellipsis: with a limit of 2000, the first piece
        // that would pass 1997 bytes while more text follows is replaced by it. A piece goes in
        // whole or not at all, so an escape is never split.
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
    return Quoted(value, value.size());
}

std::string Quoted(std::string_view start, std::size_t size) {
    if (size <= kQuoteLimit && start.size() == size) return "'" + std::string(start) + "'";
    std::size_t cut = std::min(kQuoteLimit, start.size());
    // When the first byte left out continues a character, that character began before the cut and
    // is dropped whole: one in bytes 198 to 200 moves the cut from 200 to 198. This looks at
    // start[200], which is why a longer value must come with one byte more than the limit.
    while (cut > 0 && cut < start.size() &&
           IsContinuation(static_cast<unsigned char>(start[cut]))) {
        --cut;
    }
    return "'" + std::string(start.substr(0, cut)) + std::string(kEllipsis) + "' (" +
           std::to_string(size) + " bytes)";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t at = 0; at < text.size();) {
        const auto [length, code] = utf8::CharacterAt(text, at);
        if (length == 0) {
            // Each invalid byte gives its own U+FFFD.
            out += "\\ufffd";
            ++at;
            continue;
        }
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
    // Added to, not set, so the report may already hold problems from another sink; the reset
    // below keeps a second call from adding these again.
    report.omitted += omitted_;
    kept_.clear();
    omitted_ = 0;
}

} // namespace talvxml::verify
