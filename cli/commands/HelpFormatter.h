// The help of the program and of each command as a terminal of 80 columns shows it: the forms a
// command is called in (required arguments bare, optional ones in brackets), its arguments,
// its options in the groups that its man page has too, and its closing text, each wrapped.
// The same forms and groups make the short usage and the man pages (cli/manual/), so that the
// options are defined once: where CLI11's App holds them.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace talvxml::cli {

// The widest line of the help.
inline constexpr std::size_t kHelpWidth = 80;

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;

    // The forms `command` is called in, each after the command's name (after "talvxml" for the
    // program itself): "INPUT OUTPUT [OPTIONS]".
    void SetForms(const CLI::App* command, std::vector<std::string> forms);
    const std::vector<std::string>& FormsOf(const CLI::App* command) const;

private:
    std::map<const CLI::App*, std::vector<std::string>> forms_;
};

// The forms of `command` as SetForms gave them to the formatter that `command` has.
void SetUsageForms(CLI::App& command, std::vector<std::string> forms);
const std::vector<std::string>& UsageForms(const CLI::App& command);

// "talvxml convert": the program's name and the commands' down to `command`.
std::string CommandPath(const CLI::App& command);

// The lines "Usage: talvxml convert INPUT OUTPUT [OPTIONS]" and the further forms below it; for
// the program, every command's forms and then its own.
std::string UsageText(const CLI::App& command);

// True for an option that takes a value; false for a flag.
bool TakesValue(const CLI::Option& option);
// What an option takes, as its help shows it: "N", "FILE"; empty for a flag.
std::string Metavariable(const CLI::Option& option);
// "-j, --jobs".
std::string OptionNames(const CLI::Option& option);
// The positional arguments and options of `command` in their help's order, by group:
// the group's name and its options.
std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> OptionGroups(
    const CLI::App& command);
std::vector<const CLI::Option*> Positionals(const CLI::App& command);

// `text` in lines of at most `width` columns, each line but the first begun with `indent`
// blanks; a word longer than a line stands alone on its line.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width);

} // namespace talvxml::cli
