// The one style of what the command line says on stderr, so that a user and a script meet one
// form whatever the command: "talvxml: " and the message, or "talvxml COMMAND: " and the message
// when COMMAND refuses its command line (exit code 2). What refuses a document and what is
// likely not meant in it read "talvxml: error: ..." and "talvxml: warning: ...".
//
// Outside text (names, paths, metadata) is shown printable (see Printable), so that a message is
// one line and no name in it steers the terminal; a message of several lines (a batch's summary)
// is its first line here and continuation lines that begin with blanks. The library's status
// numbers stay in its results and are no part of a message.
#pragma once

#include <string>
#include <string_view>

namespace talvxml::cli {

// The program's name, with which every message begins.
inline constexpr std::string_view kProgramName = "talvxml";
// The beginning of a message of the program as a whole, for a signal handler that can only
// write fixed bytes.
inline constexpr char kMessageStart[] = "talvxml: ";

// "talvxml: TEXT".
std::string Message(std::string_view text);
// "talvxml: error: TEXT": something that refuses the document.
std::string ErrorMessage(std::string_view text);
// "talvxml: warning: TEXT": the document is written, but likely not as meant.
std::string WarningMessage(std::string_view text);
// "talvxml COMMAND: TEXT"; "talvxml: TEXT" when `command` is empty.
std::string CommandMessage(std::string_view command, std::string_view text);
// A command line that `command` refuses: "talvxml COMMAND: TEXT (see 'talvxml COMMAND --help')".
std::string UsageMessage(std::string_view command, std::string_view text);

// Writes `message` and a line end to stderr in one piece.
void Say(const std::string& message);

} // namespace talvxml::cli
