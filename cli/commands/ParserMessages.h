// What the option parser refuses, said in the program's words: CLI11's own texts ("--report: At
// Most 1 required but received 2", "--batch: 1 required OUTROOT missing") become "--report is
// given twice; give it once" and "--batch needs a value (OUTROOT)". A text of a kind not known
// here is kept as it is.
#pragma once

#include <string>

namespace talvxml::cli {

// The message for CLI11's text `what` of a refused command line, without the program's prefix.
std::string ParserMessage(const std::string& what);

} // namespace talvxml::cli
