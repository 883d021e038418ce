// The bash completion of the program, from the commands' App: the commands (also after `help`),
// each command's options, and for what an option or argument takes: folders, files, documents
// (*.xml), commands, the choices of an option that takes one of a few words, or nothing (a
// number).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace talvxml::cli {

// The completion script for bash (share/bash-completion/completions/talvxml). Throws
// std::runtime_error for an option or argument whose metavariable it knows no completion for,
// so that a new one cannot go unnoticed.
std::string BashCompletion(const CLI::App& program);

} // namespace talvxml::cli
