// The command line's subcommands, each set up on the application by its own file.
#pragma once

#include <functional>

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

} // namespace talvxml::cli
