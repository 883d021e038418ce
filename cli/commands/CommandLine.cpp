// The program's App, and a command line from its arguments to the exit code.
#include "commands/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Version.h"
#include "commands/HelpFormatter.h"
#include "commands/ParserMessages.h"
#include "commands/StandardOutput.h"
#include "commands/Suggestions.h"
#include "output/Messages.h"

namespace talvxml::cli {

namespace {

// What --version prints: the version and the settings this build was configured with.
std::string VersionText() {
    return std::string(kProgramName) + " " + talvxml::kVersion +
           "\nnamespace host: " + talvxml::kNamespaceHost + "\nintegrity constant: " +
           (talvxml::kDefaultIntegrityConstant ? "the default" : "set for this build");
}

// Every name of every option of `command`: "-v", "--verbose", ...
std::vector<std::string> OptionNamesOf(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option :
         command.get_options([](const CLI::Option* o) { return o->nonpositional(); })) {
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// An argument that is an option, not a value: "-" alone names standard input.
bool IsOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

// The name of an option as typed, without a value joined to it ("--jobs=4": "--jobs").
std::string OptionTyped(const std::string& argument) {
    return argument.substr(0, argument.find('='));
}

// The commands that take the option `typed`, for one given before the command: "convert and
// verify", or "".
std::string CommandsTaking(const CLI::App& app, const std::string& typed) {
    std::vector<std::string> taking;
    for (const CLI::App* command : app.get_subcommands({})) {
        const std::vector<std::string> names = OptionNamesOf(*command);
        if (std::find(names.begin(), names.end(), typed) != names.end()) {
            taking.push_back(command->get_name());
        }
    }
    std::string list;
    for (std::size_t i = 0; i < taking.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == taking.size() ? " and " : ", ") + taking[i];
    }
    return list;
}

int UnknownOption(const CLI::App& command, const std::string& argument) {
    const std::string typed = OptionTyped(argument);
    const bool program = command.get_parent() == nullptr;
    std::string text = "unknown option '" + typed + "'";
    if (const std::string taking = program ? CommandsTaking(command, typed) : ""; !taking.empty()) {
        text += ": an option of " + taking + ", given after the command";
    } else {
        text += DidYouMean(SimilarNames(typed, OptionNamesOf(command)));
    }
    Say(UsageMessage(program ? "" : command.get_name(), text));
    return kExitUsage;
}

// A flag given a value ("--json=1", "-q=1"), which only says whether it is there.
int NoValue(const CLI::App& command, const std::string& typed) {
    Say(UsageMessage(command.get_name(), typed + " takes no value"));
    return kExitUsage;
}

// What the arguments before the command hold that the program does not know: an unknown
// option, or a first word that names no command. Returns the exit code for it, or -1.
int CheckBeforeCommand(const CLI::App& app, const std::vector<std::string>& args) {
    const std::vector<std::string> known = OptionNamesOf(app);
    for (const std::string& arg : args) {
        if (IsOption(arg)) {
            if (std::find(known.begin(), known.end(), OptionTyped(arg)) == known.end()) {
                return UnknownOption(app, arg);
            }
            continue;
        }
        if (FindCommand(app, arg) == nullptr) return UnknownCommand(app, arg);
        return -1;
    }
    return -1;
}

// What CLI11 left of the command's arguments (the command takes extras, so that they can be
// named here): the first unknown option, else the first argument too many.
int CheckLeftOver(const CLI::App& command) {
    for (const std::string& left : command.remaining()) {
        if (left == "--") continue;
        if (IsOption(left)) return UnknownOption(command, left);
        Say(UsageMessage(command.get_name(), "unexpected argument '" + left + "'"));
        return kExitUsage;
    }
    return -1;
}

// A word of short options ("-vq", "-j4"), checked before CLI11 splits it: one whose letters are
// not all options of `command` is unknown as a whole, so that "-verify" is named as typed and
// "--verify" suggested, where CLI11 would take "-v" and leave "-erify".
int CheckShortOptions(const CLI::App& command, const std::vector<std::string>& args) {
    bool valueNext = false;
    for (const std::string& arg : args) {
        if (valueNext) {
            valueNext = false;
            continue;
        }
        if (arg == "--") break;
        if (!IsOption(arg)) continue;
        if (arg[1] == '-') {
            const CLI::Option* option = command.get_option_no_throw(OptionTyped(arg));
            const bool joined = arg.find('=') != std::string::npos;
            if (option != nullptr && joined && !TakesValue(*option)) {
                return NoValue(command, OptionTyped(arg)); // "--json=0" would turn it off
            }
            valueNext = option != nullptr && TakesValue(*option) && !joined;
            continue;
        }
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const CLI::Option* option = command.get_option_no_throw("-" + arg.substr(i, 1));
            if (option == nullptr) {
                if (arg[i] == '=' && i > 1) return NoValue(command, "-" + arg.substr(i - 1, 1));
                return UnknownOption(command, arg);
            }
            if (TakesValue(*option)) {
                valueNext = i + 1 == arg.size(); // else the rest of the word is the value
                break;
            }
        }
    }
    return -1;
}

// The command of the arguments: the first that is no option, when it names one.
const CLI::App* ChosenCommand(const CLI::App& app, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (!IsOption(arg)) return FindCommand(app, arg);
    }
    return nullptr;
}

} // namespace

void DefineProgram(CLI::App& app, Action& action) {
    // Set first: the commands take the formatter of the program when they are added.
    app.formatter(std::make_shared<HelpFormatter>());
    app.name(std::string(kProgramName));
    app.description(
        "talvxml converts a component folder, as a parts provider delivers it (an assembly "
        "file, its part files and metadata CSV files), into one TALVXML.xml product-structure "
        "document, and checks such documents before import.");
    app.set_help_flag("-h,--help", "Print the help and exit");
    app.set_version_flag("--version", VersionText(),
                         "Print the version and the settings the program was built with, and exit");
    app.require_subcommand(1);
    // The same options on every system: "/tmp/out" is a path on Windows too, never an option.
    app.allow_windows_style_options(false);
    AddConvertCommand(app, action);
    AddVerifyCommand(app, action);
    AddHelpCommand(app, action);
    for (CLI::App* command : app.get_subcommands({})) {
        // Unknown options and arguments too many are named by CheckLeftOver, with suggestions.
        command->allow_extras();
        command->set_help_flag("-h,--help", "Print the help and exit");
    }
    SetUsageForms(app, {"--help | --version"});
    app.footer("Run 'talvxml help COMMAND' or 'talvxml COMMAND --help' for a command's options.");
}

int RunCommandLine(const std::vector<std::string>& arguments) {
    CLI::App app;
    Action action;
    DefineProgram(app, action);
    const std::vector<std::string> args(arguments.begin() + (arguments.empty() ? 0 : 1),
                                        arguments.end());
    if (args.empty()) {
        std::cerr << UsageText(app)
                  << Wrap(
                         "Run 'talvxml help' for the commands, 'talvxml help COMMAND' for a "
                         "command's options.",
                         0, kHelpWidth)
                  << '\n';
        return kExitUsage;
    }
    if (const int code = CheckBeforeCommand(app, args); code >= 0) return code;
    if (const CLI::App* command = ChosenCommand(app, args); command != nullptr) {
        const auto at = std::find(args.begin(), args.end(), command->get_name());
        const std::vector<std::string> after(at + 1, args.end());
        if (const int code = CheckShortOptions(*command, after); code >= 0) return code;
    }
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& word : words) argv.push_back(word.data());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::Success& e) {
        // --help and --version print here; what could not reach stdout is no success.
        (void)app.exit(e);
        return FlushStandardOutput(kExitOk);
    } catch (const CLI::ParseError& e) {
        const CLI::App* command = ChosenCommand(app, args);
        Say(UsageMessage(command != nullptr ? command->get_name() : "", ParserMessage(e.what())));
        return kExitUsage;
    }
    for (const CLI::App* command : app.get_subcommands()) {
        if (const int code = CheckLeftOver(*command); code >= 0) return code;
    }
    const int code = action ? action() : kExitUsage;
    // A command that succeeded but whose output (the document's path, verify's lines) did not
    // all reach stdout fails, as it would in a script's pipe.
    return code == kExitOk ? FlushStandardOutput(code) : code;
}

} // namespace talvxml::cli
