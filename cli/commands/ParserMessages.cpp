// CLI11's texts of refused command lines, each kind matched once and said again.
#include "commands/ParserMessages.h"

#include <array>
#include <regex>

namespace talvxml::cli {

namespace {

// "twice", "3 times".
std::string Times(const std::string& count) {
    return count == "2" ? "twice" : count + " times";
}

struct Rewrite {
    const char* pattern; // CLI11's text, whole
    std::string (*say)(const std::smatch& m);
};

// The texts of CLI11's ArgumentMismatch and ConversionError that the program's options can meet;
// the checks of OptionChecks.h already speak the program's words.
const std::array<Rewrite, 4>& Rewrites() {
    static const std::array<Rewrite, 4> rewrites{{
        {R"((\S+): At Most 1 required but received (\d+))",
         [](const std::smatch& m) {
             return m.str(1) + " is given " + Times(m.str(2)) + "; give it once";
         }},
        // The value's name without the list of words CLI11 puts after it ("WHEN:{auto,...}").
        {R"((\S+): (\d+) required ([^:\s]+)\S* missing)",
         [](const std::smatch& m) { return m.str(1) + " needs a value (" + m.str(3) + ")"; }},
        // After "--" (CLI11 lists them last first: the first of them is the last word).
        {R"(The following arguments? (?:was|were) not expected: (?:.* )?(\S+))",
         [](const std::smatch& m) { return "unexpected argument '" + m.str(1) + "'"; }},
        {R"((\S+): too many inputs for a flag)",
         [](const std::smatch& m) { return m.str(1) + " takes no value"; }},
    }};
    return rewrites;
}

} // namespace

std::string ParserMessage(const std::string& what) {
    std::smatch match;
    for (const Rewrite& rewrite : Rewrites()) {
        if (std::regex_match(what, match, std::regex(rewrite.pattern))) return rewrite.say(match);
    }
    return what;
}

} // namespace talvxml::cli
