// A list file's bytes: the encoding found by its byte-order mark, the text cut into entries at
// their separators, each checked against the bounds and the rules of the system's names.
#include "ListFile.h"

#include <algorithm>

#include "Utf8.h"

namespace talvxml {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// The length of the UTF-8 character at `text[at]`, a surrogate code point standing alone (three
// bytes, as Windows names carry one) included; 0 where the bytes are no such character.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    const std::size_t length = utf8::CharacterAt(text, at).length;
    if (length != 0) return length;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (text.size() - at >= 3 && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xBF &&
        (byte(2) & 0xC0) == 0x80) {
        return 3;
    }
    return 0;
}

// What decoding found wrong, on which line.
struct Problem {
    std::size_t line = 0;
    std::string text;
};

// The character that ends an entry.
char EndOf(ListSeparator separator) {
    return separator == ListSeparator::kLine ? '\n' : '\0';
}

// UTF-16 text (after its byte-order mark) as UTF-8; false with `problem` set (on the line, or
// entry, that ends with `end`) where it is no UTF-16 text, or holds a surrogate alone that POSIX
// rules have no name for.
bool Utf8OfUtf16(std::string_view bytes, bool bigEndian, char end, PathRules rules,
                 std::string& text, Problem& problem) {
    text.reserve(bytes.size() / 2 * 3);
    std::size_t line = 1;
    const auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (IsHighSurrogate(c) && i + 3 < bytes.size() && IsLowSurrogate(unit(i + 2))) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if ((IsHighSurrogate(c) || IsLowSurrogate(c)) && rules == PathRules::kPosix) {
            problem = {line, "holds half of a UTF-16 character pair, which no name can hold"};
            return false;
        }
        if (c == static_cast<unsigned char>(end)) ++line;
        utf8::Append(c, text);
    }
    if (i < bytes.size()) {
        problem = {line, "ends in the middle of a UTF-16 character"};
        return false;
    }
    return true;
}

// How many UTF-16 code units the UTF-8 `text` takes.
std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units; // a character's first byte
        if (byte >= 0xF0) ++units;          // and a second unit above U+FFFF
    }
    return units;
}

// What is wrong with one line or entry, or "".
std::string ProblemOf(std::string_view entry, ListSeparator separator, PathRules rules) {
    if (separator == ListSeparator::kLine && entry.find('\0') != std::string_view::npos) {
        return "holds a NUL byte: a list of lines is text (UTF-8, or UTF-16 with its byte-order "
               "mark); a NUL-separated list is read with -0";
    }
    if (rules == PathRules::kPosix) {
        if (entry.size() > kMostPosixPathBytes) {
            return "is longer than " + std::to_string(kMostPosixPathBytes) +
                   " bytes, the longest path the system takes";
        }
        return "";
    }
    for (std::size_t at = 0; at < entry.size();) {
        const std::size_t length = CharacterLength(entry, at);
        if (length == 0) {
            return "is not UTF-8 text: a list is UTF-8, or UTF-16 with its byte-order mark "
                   "(Windows names hold no other bytes)";
        }
        at += length;
    }
    if (entry.size() > kMostWindowsPathUnits && Utf16Units(entry) > kMostWindowsPathUnits) {
        return "is longer than " + std::to_string(kMostWindowsPathUnits) +
               " UTF-16 characters, the longest path the system takes";
    }
    return "";
}

// Cuts `text` into entries; false with `problem` set at the first that is wrong.
bool Entries(std::string_view text, ListSeparator separator, PathRules rules,
             std::size_t mostEntries, std::vector<ListEntry>& entries, Problem& problem) {
    const char end = EndOf(separator);
    for (std::size_t line = 1; !text.empty(); ++line) {
        const std::size_t at = text.find(end);
        if (at == 0) {
            // A run of empty entries (a list of NULs or of empty lines) is skipped at once.
            const std::size_t run = std::min(text.find_first_not_of(end), text.size());
            line += run - 1;
            text.remove_prefix(run);
            continue;
        }
        std::string_view entry = text.substr(0, at);
        text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
        if (separator == ListSeparator::kLine && entry.ends_with('\r')) entry.remove_suffix(1);
        if (std::string reason = ProblemOf(entry, separator, rules); !reason.empty()) {
            problem = {line, std::move(reason)};
            return false;
        }
        if (entry.empty() || (separator == ListSeparator::kLine && entry.front() == '#')) continue;
        if (entries.size() == mostEntries) {
            problem = {line, "is one folder more than a list may name (" +
                                 std::to_string(mostEntries) + ")"};
            return false;
        }
        entries.push_back({line, std::string(entry)});
    }
    return true;
}

bool IsSeparatorOf(char c, PathRules rules) {
    return c == '/' || (rules == PathRules::kWindows && c == '\\');
}

bool IsDrive(std::string_view name) {
    return name.size() >= 2 &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) &&
           name[1] == ':';
}

// "64 MiB", or the bytes of a bound that is no whole number of MiB.
std::string SizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

ListDecoding DecodeList(std::string_view bytes, ListSeparator separator, PathRules rules,
                        const ListBounds& bounds) {
    ListDecoding decoding;
    // Past the bound only the bound's worth is read, to say on which line the list grew too long.
    const bool tooLarge = bytes.size() > bounds.mostBytes;
    if (tooLarge) bytes = bytes.substr(0, bounds.mostBytes);

    Problem problem;
    std::string converted;
    std::string_view text = bytes;
    const bool bigEndian = bytes.starts_with("\xFE\xFF");
    if (bigEndian || bytes.starts_with("\xFF\xFE")) {
        std::string_view units = bytes.substr(2);
        if (tooLarge) units = units.substr(0, units.size() & ~std::size_t{1});
        if (!Utf8OfUtf16(units, bigEndian, EndOf(separator), rules, converted, problem)) {
            decoding.problem = std::move(problem.text);
            decoding.problemLine = problem.line;
            return decoding;
        }
        text = converted;
    } else if (bytes.starts_with(kUtf8Mark)) {
        text.remove_prefix(kUtf8Mark.size());
    }
    if (tooLarge) {
        // The entry cut at the bound is no entry; the lines before it are still checked.
        const char end = EndOf(separator);
        const std::size_t last = text.rfind(end);
        const std::string_view whole =
            text.substr(0, last == std::string_view::npos ? 0 : last + 1);
        problem.line = static_cast<std::size_t>(std::count(whole.begin(), whole.end(), end)) + 1;
        problem.text = "makes the list larger than " + SizeText(bounds.mostBytes) +
                       ", more than a list may hold";
        Problem earlier;
        std::vector<ListEntry> ignored;
        if (!Entries(whole, separator, rules, bounds.mostEntries, ignored, earlier)) {
            problem = std::move(earlier);
        }
        decoding.problem = std::move(problem.text);
        decoding.problemLine = problem.line;
        return decoding;
    }
    if (!Entries(text, separator, rules, bounds.mostEntries, decoding.entries, problem)) {
        decoding.entries.clear();
        decoding.problem = std::move(problem.text);
        decoding.problemLine = problem.line;
    }
    return decoding;
}

std::string ListEntryName(std::string_view folder, PathRules rules) {
    std::size_t end = folder.size();
    while (end > 0 && IsSeparatorOf(folder[end - 1], rules)) --end;
    std::size_t start = end;
    while (start > 0 && !IsSeparatorOf(folder[start - 1], rules)) --start;
    std::string_view name = folder.substr(start, end - start);
    if (rules == PathRules::kWindows) {
        // "C:pump" names "pump"; "C:", "C:\" and "\\?\C:\" a drive, "\\?\" and "\\.\" nothing.
        if (IsDrive(name) && (start == 0 || name.size() == 2)) name.remove_prefix(2);
        if ((name == "?" || name == ".") && start == 2 && IsSeparatorOf(folder[0], rules) &&
            IsSeparatorOf(folder[1], rules)) {
            name = {};
        }
    }
    if (name == "." || name == "..") return {};
    return std::string(name);
}

} // namespace talvxml
