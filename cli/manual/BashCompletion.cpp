// The completion script: a case for each command, and in it one for each option that takes a
// value.
#include "manual/BashCompletion.h"

#include <CLI/CLI.hpp>
#include <stdexcept>
#include <vector>

#include "commands/HelpFormatter.h"

namespace talvxml::cli {

namespace {

// How bash completes what an option or an argument takes, by its metavariable.
struct ValueCompletion {
    const char* metavariable;
    const char* completion; // the bash that completes it, with a "return" for an option's value
};

// The metavariable must match a row exactly. "@commands@" is a mark that CompletionOf replaces, as
// the command names are known only once the App is built. An empty completion, as for N, means
// that nothing is offered.
constexpr ValueCompletion kCompletions[] = {
    {"INPUT", "_filedir -d"},   {"OUTPUT", "_filedir -d"}, {"ROOT", "_filedir -d"},
    {"OUTROOT", "_filedir -d"}, {"DIR", "_filedir -d"},    {"FILE", "_filedir"},
    {"DOC", "_filedir xml"},    {"COMMAND", "@commands@"}, {"N", ""},
};

std::string Words(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// The empty filter makes CLI11 return all subcommands; the call without an argument would return
// only those that were parsed, and nothing is parsed here.
std::string CommandNames(const CLI::App& program) {
    std::vector<std::string> names;
    for (const CLI::App* command : program.get_subcommands({}))
        names.push_back(command->get_name());
    return Words(names);
}

// The words stand in single quotes in the script, so none of them may contain one. The "--" keeps
// compgen from reading a $cur such as "--dry" as an option of its own.
std::string Offer(const std::string& words) {
    return "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))";
}

// The bash that completes `metavariable`, for `what` (named in the error).
std::string CompletionOf(const std::string& metavariable, const std::string& commands,
                         const std::string& what) {
    for (const ValueCompletion& known : kCompletions) {
        if (metavariable != known.metavariable) continue;
        const std::string completion = known.completion;
        return completion == "@commands@" ? Offer(commands) : completion;
    }
    // Throwing keeps an unknown metavariable apart from one like N, whose empty completion is
    // intended.
    throw std::runtime_error("no completion is known for " + what + " (" + metavariable +
                             "): add one to cli/manual/BashCompletion.cpp");
}

// The words an option with a check of choices takes: CLI11 writes them after the metavariable as
// ":{auto,bar,plain,none}".
std::vector<std::string> ChoicesOf(const CLI::Option& option) {
    const std::string type = option.get_type_name();
    const std::size_t open = type.find(":{");
    const std::size_t close = type.find('}', open);
    // Without ":{" the search for '}' starts at npos and finds nothing either, so a type without
    // choices gives an empty list.
    if (open == std::string::npos || close == std::string::npos) return {};
    std::vector<std::string> choices;
    std::string word;
    // The + 2 skips ":{" and the length stops before '}': from ":{auto,bar}" this walks
    // "auto,bar".
    for (const char c : type.substr(open + 2, close - open - 2)) {
        if (c == ',') {
            choices.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // No comma follows the last choice, so the loop leaves it in `word`.
    choices.push_back(word);
    return choices;
}

// CLI11 keeps names without their dashes; they are put back here, short names first.
std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

std::string Indented(const std::string& text, int levels) {
    return std::string(static_cast<std::size_t>(levels) * 4, ' ') + text + "\n";
}

// The case of one command: the values of its options, its options, its arguments.
std::string CommandCase(const CLI::App& command, const std::string& commands) {
    std::string valueCases;
    std::vector<std::string> options;
    for (const CLI::Option* option :
         command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        const std::vector<std::string> names = NamesOf(*option);
        options.insert(options.end(), names.begin(), names.end());
        // A flag is offered among the options but gets no $prev case, so the word after it is
        // completed as if the flag were not there.
        if (!TakesValue(*option)) continue;
        std::vector<std::string> joined = names;
        std::string pattern;
        for (const std::string& name : joined) pattern += (pattern.empty() ? "" : " | ") + name;
        const std::vector<std::string> choices = ChoicesOf(*option);
        // Choices come before the table, so an option that has them needs no row in kCompletions
        // for its metavariable.
        const std::string completion =
            !choices.empty()
                ? Offer(Words(choices))
                : CompletionOf(Metavariable(*option), commands, "the option " + option->get_name());
        valueCases += Indented(pattern + ")", 2);
        if (!completion.empty()) valueCases += Indented(completion, 3);
        // Leaves the shell function after a value, so that the code below the inner esac does not
        // replace COMPREPLY with options or arguments. For N this line is the whole case: nothing
        // is offered.
        valueCases += Indented("return", 3);
        valueCases += Indented(";;", 3);
    }
    std::string arguments;
    for (const CLI::Option* positional : Positionals(command)) {
        const std::string completion = CompletionOf(positional->get_name(), commands,
                                                    "the argument " + positional->get_name());
        // The script does not count which argument the cursor is on, so all arguments of a command
        // must share one completion. INPUT and OUTPUT agree on "_filedir -d"; INPUT beside DOC
        // would throw.
        if (!arguments.empty() && arguments != completion) {
            throw std::runtime_error("the arguments of " + command.get_name() +
                                     " are completed in two ways");
        }
        arguments = completion;
    }
    std::string out = Indented(command.get_name() + ")", 1);
    if (!valueCases.empty()) {
        out += Indented("case $prev in", 2) + valueCases + Indented("esac", 2);
    }
    // A word that begins with a dash gets the option names, any other word the arguments'
    // completion. Without one there is no else branch, and nothing is offered.
    out += Indented("if [[ $cur == -* ]]; then", 2) + Indented(Offer(Words(options)), 3);
    if (!arguments.empty()) out += Indented("else", 2) + Indented(arguments, 3);
    out += Indented("fi", 2) + Indented(";;", 2);
    return out;
}

} // namespace

// Puts the script together from a fixed head, one CommandCase for each command and a last case for
// when no command has been typed yet. The head's loop sets $command, on which the outer case then
// branches. An exception from CommandCase passes through, so no partial script is returned.
std::string BashCompletion(const CLI::App& program) {
    const std::string commands = CommandNames(program);
    std::string pattern;
    for (const CLI::App* command : program.get_subcommands({})) {
        pattern += (pattern.empty() ? "" : " | ") + command->get_name();
    }
    std::vector<std::string> ownOptions;
    for (const CLI::Option* option : program.get_options()) {
        const std::vector<std::string> names = NamesOf(*option);
        ownOptions.insert(ownOptions.end(), names.begin(), names.end());
    }
    // The loop ends before cword, so the word being typed is not yet taken for a command: a
    // finished "convert" under the cursor is still completed as a command name. It breaks at the
    // first match, so in "help convert" the command stays help.
    std::string out =
        "# bash completion for talvxml (installed as share/bash-completion/completions/talvxml),\n"
        "# made from the program's options when it was built: the commands (also after `help`),\n"
        "# each command's options, folders where a folder is asked for, files where a file is,\n"
        "# and documents (*.xml) for `verify`.\n"
        "\n"
        "_talvxml() {\n"
        "    local cur prev words cword\n"
        "    _init_completion || return\n"
        "\n"
        "    local command=\"\" i\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n"
        "        " +
        pattern +
        ")\n"
        "            command=${words[i]}\n"
        "            break\n"
        "            ;;\n"
        "        esac\n"
        "    done\n"
        "\n"
        "    case $command in\n";
    for (const CLI::App* command : program.get_subcommands({})) {
        out += CommandCase(*command, commands);
    }
    // Bash takes the first pattern that matches, so "*)" has to come after the commands' cases. It
    // offers the program's own options or the command names.
    out += Indented("*)", 1) + Indented("if [[ $cur == -* ]]; then", 2) +
           Indented(Offer(Words(ownOptions)), 3) + Indented("else", 2) +
           Indented(Offer(commands), 3) + Indented("fi", 2) + Indented(";;", 2) +
           Indented("esac", 1) + "} && complete -F _talvxml talvxml\n";
    return out;
}

} // namespace talvxml::cli
