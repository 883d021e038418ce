// `talvxml help [COMMAND]`, and the message for a command that does not exist.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "commands/HelpFormatter.h"
#include "commands/StandardOutput.h"
#include "commands/Suggestions.h"
#include "output/Messages.h"

namespace talvxml::cli {

// The empty filter makes CLI11 return every subcommand defined, where get_subcommands() without an
// argument gives only those already parsed; the command line is checked through here before
// parsing starts. The match is exact, and null means no such name.
const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

int UnknownCommand(const CLI::App& app, const std::string& name) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    const std::vector<std::string> similar = SimilarNames(name, names);
    std::string list;
    for (const std::string& command : names) list += (list.empty() ? "" : ", ") + command;
    Say(Message("unknown command '" + name + "'" +
                (similar.empty() ? " (commands: " + list + "; see 'talvxml --help')"
                                 : DidYouMean(similar))));
    return kExitUsage;
}

void AddHelpCommand(CLI::App& app, Action& action) {
    // Shared, because parsing writes the name and the action reads it after this function has
    // returned: both lambdas hold a copy of the pointer. `app` and `action` are captured by
    // reference instead, so both must outlive the parse and the run.
    auto command = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Show the commands, or one command's options");
    help->add_option("COMMAND", *command, "The command to show, e.g. convert")->type_name("");
    SetUsageForms(*help, {"[COMMAND]"});
    // Runs during the parse and only stores the work, so that leftover arguments can still be
    // refused before anything is printed.
    help->callback([&app, command, &action] {
        action = [&app, command] {
            // The formatter directly: App::help() would show the command chosen, "help".
            if (command->empty()) {
                std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                            CLI::AppFormatMode::Normal);
                return FlushStandardOutput(kExitOk);
            }
            const CLI::App* found = FindCommand(app, *command);
            // `talvxml help nosuch` fails like an unknown command typed directly, with kExitUsage
            // and the same suggestions.
            if (found == nullptr) return UnknownCommand(app, *command);
            std::cout << found->help();
            return FlushStandardOutput(kExitOk);
        };
    });
}

} // namespace talvxml::cli
