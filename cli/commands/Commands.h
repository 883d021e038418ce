// The command line's subcommands, each set up on the application by its own file.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace talvxml::cli {

// Exit codes of the command line.
enum ExitCode : int {
    kExitOk = 0,      // everything asked for was done
    kExitFailure = 1, // a conversion or check failed; the message says which and why
    kExitUsage = 2,   // the command line itself was wrong
};

// A subcommand's work, run after parsing; returns the exit code.
using Action = std::function<int()>;

// `talvxml convert INPUT OUTPUT`, or with --batch a catalog; sets `action` when the subcommand is
// chosen.
void AddConvertCommand(CLI::App& app, Action& action);

// `talvxml verify DOC...` or `verify --batch OUTROOT`; sets `action` when the subcommand is
// chosen.
void AddVerifyCommand(CLI::App& app, Action& action);

// `talvxml help [COMMAND]`: the application's help, or a command's; sets `action` when chosen.
void AddHelpCommand(CLI::App& app, Action& action);

// The command of `app` named `name`, or null.
const CLI::App* FindCommand(const CLI::App& app, const std::string& name);
// Says on stderr that `name` is no command, with the commands most like it, or those there are;
// returns the exit code for it.
int UnknownCommand(const CLI::App& app, const std::string& name);

} // namespace talvxml::cli
