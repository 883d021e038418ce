// `talvxml help [COMMAND]`, and the message for a command that does not exist.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "commands/Commands.h"
#include "commands/StandardOutput.h"

namespace talvxml::cli {

namespace {

// "convert, help, verify".
std::string CommandNames(const CLI::App& app) {
    std::string names;
    for (const CLI::App* command : app.get_subcommands({})) {
        if (!names.empty()) names += ", ";
        names += command->get_name();
    }
    return names;
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == name) return command;
    }
    return nullptr;
}

} // namespace

int UnknownCommand(const CLI::App& app, const std::string& name) {
    std::cerr << "talvxml: unknown command '" << name << "' (commands: " << CommandNames(app)
              << "; see talvxml --help)\n";
    return kExitUsage;
}

const std::string* FirstUnknownCommand(const CLI::App& app, const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] == '-') continue; // the application's own options
        return FindCommand(app, arg) == nullptr ? &arg : nullptr;
    }
    return nullptr;
}

void AddHelpCommand(CLI::App& app, Action& action) {
    auto command = std::make_shared<std::string>();
    CLI::App* help = app.add_subcommand("help", "Show the commands, or one command's options");
    help->add_option("COMMAND", *command, "The command to show, e.g. convert");
    help->callback([&app, command, &action] {
        action = [&app, command] {
            // The formatter directly: App::help() would show the command chosen, "help".
            if (command->empty()) {
                std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                            CLI::AppFormatMode::Normal);
                return FlushStandardOutput(kExitOk);
            }
            const CLI::App* found = FindCommand(app, *command);
            if (found == nullptr) return UnknownCommand(app, *command);
            std::cout << found->help(app.get_name());
            return FlushStandardOutput(kExitOk);
        };
    });
}

} // namespace talvxml::cli
