// Problem texts (one line, cut, quoted, JSON) and the collector of a document's problems.
#include "Problems.h"

#include <algorithm>
#include <utility>

#include "SteeringCharacters.h"

namespace talvxml::verify {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6"; // U+2026

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The JSON escape of a character, "\u2028".
void AppendJsonEscape(std::string& out, unsigned value) {
    constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

} // namespace

std::string OneLine(std::string_view text, std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit) + 8);
    for (std::size_t at = 0; at < text.size();) {
        // The rule the command line prints outside text by: a terminal could take a control
        // character or a byte that is not UTF-8 for a control of its own (0x9B, the 8-bit CSI).
        std::string piece;
        const std::size_t length = AppendPrintableCharacter(text, at, piece);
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
                AppendJsonEscape(out, code);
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
    if (Exhausted()) report.omittedAtLeast = true;
    kept_.clear();
    omitted_ = 0;
}

} // namespace talvxml::verify
