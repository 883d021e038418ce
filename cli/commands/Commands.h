// The command line's subcommands, each set up on the application by its own file.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// `talvxml convert INPUT OUTPUT [-v]`; sets `action` when the subcommand is chosen.
void AddConvertCommand(CLI::App& app, Action& action);

// `talvxml verify DOC... [--input DIR]` or `verify --batch OUTROOT`; sets `action` when the
// subcommand is chosen.
void AddVerifyCommand(CLI::App& app, Action& action);

// `talvxml help [COMMAND]`: the application's help, or a command's; sets `action` when chosen.
void AddHelpCommand(CLI::App& app, Action& action);

// The first argument that is no option, when it names no command of `app` (null otherwise).
const std::string* FirstUnknownCommand(const CLI::App& app, const std::vector<std::string>& args);
// Says on stderr that `name` is no command, with the names of those there are; returns the
// exit code for it.
int UnknownCommand(const CLI::App& app, const std::string& name);

} // namespace talvxml::cli
