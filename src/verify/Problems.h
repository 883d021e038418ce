// The problems of one document as they are found: collected up to a limit, each one line of
// text whatever the document holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentVerifier.h"

namespace talvxml::verify {

// The longest problem message kept, in bytes; a longer one is cut with "…".
inline constexpr std::size_t kMessageLimit = 2000;
// The longest value that a message quotes, in bytes.
inline constexpr std::size_t kQuoteLimit = 200;

// `text` as one line: line ends, other control characters (C0, DEL, C1) and the Unicode line
// and paragraph separators written as escapes ("\n", "\x1b", "\u2028"), and cut to `limit`
// bytes at a character boundary. Bytes that are not UTF-8 are kept.
std::string OneLine(std::string_view text, std::size_t limit = kMessageLimit);

// `value` between single quotes, cut to kQuoteLimit bytes with "…" and the whole length.
std::string Quoted(std::string_view value);
// The same of a value of `size` bytes that begins with `start` (at least kQuoteLimit + 1 of
// them, or all).
std::string Quoted(std::string_view start, std::size_t size);

// `text` as a JSON string literal with its quotes: '"', '\' and control characters escaped,
// bytes that are not UTF-8 replaced by U+FFFD, so that the result is always valid JSON.
std::string JsonString(std::string_view text);

// Collects the problems of one document in the order found: the first `limit` are kept, the
// others only counted.
class ProblemSink {
public:
    explicit ProblemSink(std::size_t limit) : limit_(limit) {}

    // One problem; `line` 0 when it has no one place, `path` "" when it belongs to no element.
    void Add(std::int64_t line, std::string_view path, std::string_view message);
    // Whether another problem would still be kept (so that its message is worth making).
    bool Keeps() const { return kept_.size() < limit_; }
    // No problem so far, kept or counted.
    bool Empty() const { return kept_.empty() && omitted_ == 0; }
    // Counts a problem that is not kept (when Keeps() is false).
    void Omit() { ++omitted_; }
    // Every problem added so far, kept or not.
    std::size_t Count() const { return kept_.size() + omitted_; }

    // Moves the kept problems into `report`, in the order of the document (problems of the
    // whole document last), with the count of those left out.
    void MoveInto(VerifyReport& report);

private:
    std::size_t limit_;
    std::vector<VerifyProblem> kept_;
    std::size_t omitted_ = 0;
};

} // namespace talvxml::verify
