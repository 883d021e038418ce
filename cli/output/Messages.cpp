// The messages' form: the program's name, the command's, the kind, then the text made printable.
#include "output/Messages.h"

#include <iostream>

#include "output/PrintableText.h"

namespace talvxml::cli {

namespace {

// Ties the two constants together at compile time: changing the name in only one of them stops the
// build.
static_assert(std::string_view(kMessageStart) == "talvxml: " &&
              std::string_view(kMessageStart).substr(0, kProgramName.size()) == kProgramName);

// The prefix that all the forms below share; the command is escaped here, so callers pass it raw.
std::string Start(std::string_view command) {
    std::string start(kProgramName);
    if (!command.empty()) {
        start += ' ';
        start += Printable(command);
    }
    return start + ": ";
}

} // namespace

std::string Message(std::string_view text) {
    return Start("") + Printable(text);
}

std::string ErrorMessage(std::string_view text) {
    return Start("") + "error: " + Printable(text);
}

std::string WarningMessage(std::string_view text) {
    return Start("") + "warning: " + Printable(text);
}

std::string CommandMessage(std::string_view command, std::string_view text) {
    return Start(command) + Printable(text);
}

std::string UsageMessage(std::string_view command, std::string_view text) {
    std::string help(kProgramName);
    if (!command.empty()) {
        help += ' ';
        help += command;
    }
    // CommandMessage escapes its own arguments, so only the help command is escaped here. With an
    // empty command the hint reads (see 'talvxml --help').
    return CommandMessage(command, text) + " (see '" + Printable(help) + " --help')";
}

// Escapes nothing, so that the line breaks of a longer message survive: outside text must have
// gone through Printable before.
void Say(const std::string& message) {
    std::string line = message;
    line += '\n';
    std::cerr << line << std::flush;
}

} // namespace talvxml::cli
