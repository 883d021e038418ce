// The parts of a man page that come from the commands' App, in roff: a command's synopsis (its
// usage forms) and its options, in the groups its help shows, with the help's descriptions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace talvxml::cli {

// The lines of the SYNOPSIS section of `command`'s page: one line a form, with .br between
// them; for the program itself, every command's forms and then its own.
std::string ManualSynopsis(const CLI::App& command);

// The items of the OPTIONS section of `command`'s page: .TP, the option's names in bold and what
// it takes in italics, its description; the options of the first group first, each further
// group under a subsection (.SS) of its name.
std::string ManualOptions(const CLI::App& command);

// `text` as one line of roff text: option names in bold, the metavariables of `command` (its
// arguments' names and what its options take) in italics, backslashes and dashes escaped, and a
// line that would begin with a control character made text.
std::string RoffText(std::string_view text, const std::vector<std::string>& metavariables);

// The metavariables of `command`: "INPUT", "OUTPUT", "FILE", "N", ...
std::vector<std::string> MetavariablesOf(const CLI::App& command);

// `page` (a man page's template) with the lines "@SYNOPSIS@" and "@OPTIONS@" replaced by those
// of `command`, and "@PROJECT_VERSION@" by `version`.
std::string FillManualPage(std::string_view page, const CLI::App& command,
                           std::string_view version);

} // namespace talvxml::cli
