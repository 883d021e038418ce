// The program's command line: its commands defined on one CLI11 App (the one definition of
// every option, from which the help, the man pages and the bash completion are made), parsed
// with every message of the parser in the program's style, and the command chosen run.
#pragma once

#include <string>
#include <vector>

#include "commands/Commands.h"

namespace CLI {
class App;
}

namespace talvxml::cli {

// Sets `app` up as the program: its name, its help and version options, its commands and their
// forms. `action` receives the work of the command chosen when `app` parses a command line.
void DefineProgram(CLI::App& app, Action& action);

// Runs the program on `arguments` (UTF-8, the program's own name first); returns the exit code.
// With no argument it prints the short usage and returns kExitUsage; an unknown command or
// option is named with the names most like it.
int RunCommandLine(const std::vector<std::string>& arguments);

} // namespace talvxml::cli
