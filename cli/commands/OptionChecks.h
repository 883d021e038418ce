// The checks of what options take, with messages in the program's words; CLI11 puts the option's
// name before them ("--jobs: ...").
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace talvxml::cli {

// The value is a whole number from `least` to `most`.
CLI::Validator WholeNumber(unsigned least, unsigned most);

// The value is one of `words`. The check's description lists them as "{auto,bar,plain,none}",
// after the option's metavariable, where the bash completion finds them.
CLI::Validator OneOf(const std::vector<std::string>& words);

} // namespace talvxml::cli
