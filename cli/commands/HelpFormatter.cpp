// The help's layout: usage forms, description, arguments, option groups, commands, closing text.
#include "commands/HelpFormatter.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace talvxml::cli {

namespace {

// Where a description begins: names and their metavariable fit before it, or the description
// begins on the next line.
constexpr std::size_t kDescriptionColumn = 24;
constexpr std::size_t kItemIndent = 2;

// One item of a list: `label` in the left column, `description` wrapped beside it.
std::string Item(const std::string& label, const std::string& description) {
    std::string line(kItemIndent, ' ');
    line += label;
    if (description.empty()) return line + '\n';
    // Two blanks at least must separate label and description. With the indent of 2, a label of up
    // to 20 characters shares the line: "--keep-rejected" makes 17 columns and is padded by 7. One
    // of 21 sends the description to the next line, at the same column.
    if (line.size() + 2 > kDescriptionColumn) {
        line += '\n';
        line.append(kDescriptionColumn, ' ');
    } else {
        line.append(kDescriptionColumn - line.size(), ' ');
    }
    // Wrap indents only the lines it starts itself; the first one relies on the padding just
    // added.
    return line + Wrap(description, kDescriptionColumn, kHelpWidth - kDescriptionColumn) + '\n';
}

// The footer's paragraphs (separated by empty lines) wrapped; a line that begins with blanks
// stays as it is, for lists and examples.
std::string WrapParagraphs(const std::string& text) {
    std::string out;
    std::string paragraph;
    // Ends the paragraph gathered so far; with none it adds nothing, so consecutive empty or
    // indented lines are harmless.
    const auto flush = [&] {
        if (paragraph.empty()) return;
        out += Wrap(paragraph, 0, kHelpWidth) + '\n';
        paragraph.clear();
    };
    std::size_t from = 0;
    // `from` ends at size + 1, past the last line, which needs no newline of its own. Text ending
    // in a newline yields one more, empty line, whose extra newline is trimmed below.
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        if (line.empty()) {
            flush();
            out += '\n';
        } else if (line[0] == ' ') {
            flush();
            out += line + '\n';
        } else {
            // Single newlines inside a paragraph become blanks, so the line breaks of the source
            // text do not show.
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    // The last paragraph has no empty line after it to end it.
    flush();
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    return out;
}

const HelpFormatter* FormatterOf(const CLI::App& command) {
    // Null when the command carries some other formatter, a case UsageForms turns into an empty
    // list.
    return dynamic_cast<const HelpFormatter*>(command.get_formatter().get());
}

std::string PositionalLabel(const CLI::Option& positional) {
    std::string label = positional.get_name();
    if (positional.get_expected_max() > 1) label += "...";
    return label;
}

} // namespace

// Breaks at blanks only and collapses runs of them. `width` counts the text without `indent`, so
// callers subtract the indent themselves where the whole line must fit. A word longer than `width`
// is never split: it stands on a line of its own and overruns.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        if (text[from] == ' ') {
            ++from;
            continue;
        }
        std::size_t end = text.find(' ', from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(from, end - from);
        from = end;
        // The 1 is the blank before the word. At width 10, "convert one folder" breaks after
        // "convert" (7 + 1 + 3 = 11), while "one folder" just fits (3 + 1 + 6 = 10). The test on
        // `column` prevents a break before the very first word.
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// Each section appears only when it has entries and ends with an empty line, so sections can be
// left out without disturbing the spacing; the loop at the end cuts the surplus down to a single
// newline. Name and mode are ignored: the usage takes its names from the App itself.
std::string HelpFormatter::make_help(const CLI::App* app, std::string /*name*/,
                                     CLI::AppFormatMode /*mode*/) const {
    std::string out = UsageText(*app) + '\n';
    if (!app->get_description().empty()) {
        out += Wrap(app->get_description(), 0, kHelpWidth) + "\n\n";
    }
    const std::vector<const CLI::Option*> positionals = Positionals(*app);
    if (!positionals.empty()) {
        out += "Arguments:\n";
        for (const CLI::Option* positional : positionals) {
            out += Item(PositionalLabel(*positional), positional->get_description());
        }
        out += '\n';
    }
    for (const auto& [group, options] : OptionGroups(*app)) {
        out += group + ":\n";
        for (const CLI::Option* option : options) {
            const std::string metavariable = Metavariable(*option);
            out += Item(OptionNames(*option) + (metavariable.empty() ? "" : " " + metavariable),
                        option->get_description());
        }
        out += '\n';
    }
    // CLI11 keeps option groups as subcommands without a name, which are no commands to list.
    const std::vector<const CLI::App*> commands =
        app->get_subcommands([](const CLI::App* command) { return !command->get_name().empty(); });
    if (!commands.empty()) {
        out += "Commands:\n";
        for (const CLI::App* command : commands) {
            out += Item(command->get_name(), command->get_description());
        }
        out += '\n';
    }
    if (!app->get_footer().empty()) out += WrapParagraphs(app->get_footer());
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    return out;
}

// The forms are keyed by the App's address, since one formatter serves the program and the
// commands that inherit it. A second call for the same command replaces its forms.
void HelpFormatter::SetForms(const CLI::App* command, std::vector<std::string> forms) {
    forms_[command] = std::move(forms);
}

const std::vector<std::string>& HelpFormatter::FormsOf(const CLI::App* command) const {
    // Static, so that the reference returned for an unknown command stays valid.
    static const std::vector<std::string> none;
    const auto found = forms_.find(command);
    return found != forms_.end() ? found->second : none;
}

void SetUsageForms(CLI::App& command, std::vector<std::string> forms) {
    auto formatter = std::dynamic_pointer_cast<HelpFormatter>(command.get_formatter());
    // Reached when a command is set up before the program received its HelpFormatter: subcommands
    // inherit the formatter at the moment they are added.
    if (formatter == nullptr) throw std::logic_error("the command has no HelpFormatter");
    formatter->SetForms(&command, std::move(forms));
}

const std::vector<std::string>& UsageForms(const CLI::App& command) {
    static const std::vector<std::string> none;
    const HelpFormatter* formatter = FormatterOf(command);
    return formatter != nullptr ? formatter->FormsOf(&command) : none;
}

// Walks up to the root and puts each parent in front, so "convert" below "talvxml" becomes
// "talvxml convert".
std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent != nullptr;
         parent = parent->get_parent()) {
        path.insert(0, parent->get_name() + " ");
    }
    return path;
}

std::string UsageText(const CLI::App& command) {
    // The program's own forms follow every command's.
    std::vector<std::pair<std::string, std::string>> forms;
    // Only the root has no parent; a subcommand's usage shows just its own forms.
    if (command.get_parent() == nullptr) {
        for (const CLI::App* sub : command.get_subcommands({})) {
            for (const std::string& form : UsageForms(*sub)) {
                forms.emplace_back(CommandPath(*sub), form);
            }
        }
    }
    for (const std::string& form : UsageForms(command)) {
        forms.emplace_back(CommandPath(command), form);
    }
    std::string out;
    const char* label = "Usage: ";
    for (const auto& [path, form] : forms) {
        std::string line = path;
        line += ' ';
        line += form;
        out += label;
        // Continuation lines start under the form's first word: 7 columns for the label, then the
        // path and a blank, which for "talvxml convert" is 7 + 15 + 1 = 23.
        out += Wrap(line, 7 + path.size() + 1, kHelpWidth - 7);
        out += '\n';
        // Later forms get blanks as wide as "Usage: ", so that the paths line up.
        label = "       ";
    }
    return out;
}

bool TakesValue(const CLI::Option& option) {
    // Flags expect a minimum of 0 values. The check of short options relies on this too, to know
    // whether the next argument is a value.
    return option.get_expected_min() > 0;
}

std::string Metavariable(const CLI::Option& option) {
    if (!TakesValue(option)) return "";
    // CLI11 adds the checks' descriptions after a colon ("N:UINT in [1 - 4096]"); the
    // description of the option says what it takes.
    const std::string name = option.get_type_name();
    // Without a colon, find returns npos and the whole type name is kept.
    return name.substr(0, name.find(':'));
}

std::string OptionNames(const CLI::Option& option) {
    // Short names come first, as in "-v, --verbose"; CLI11 stores them without dashes, which are
    // added here.
    std::string names;
    for (const std::string& name : option.get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option.get_lnames()) {
        names += (names.empty() ? "--" : ", --") + name;
    }
    return names;
}

std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> OptionGroups(
    const CLI::App& command) {
    std::vector<std::pair<std::string, std::vector<const CLI::Option*>>> groups;
    for (const std::string& group : command.get_groups()) {
        std::vector<const CLI::Option*> options =
            command.get_options([&group](const CLI::Option* option) {
                return option->nonpositional() && option->get_group() == group;
            });
        // A group can come out empty because positionals are filtered out above. The empty group
        // name is CLI11's way to hide an option from the help.
        if (!group.empty() && !options.empty()) groups.emplace_back(group, std::move(options));
    }
    return groups;
}

std::vector<const CLI::Option*> Positionals(const CLI::App& command) {
    return command.get_options([](const CLI::Option* option) { return option->get_positional(); });
}

} // namespace talvxml::cli
