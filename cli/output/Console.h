// What the command line needs of the system's console: UTF-8 arguments and output, stderr.
// ConsolePosix.cpp on POSIX, ConsoleWin32.cpp on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvxml::cli {

// The program's arguments as UTF-8, whatever the system's code page: on Windows taken from the
// wide command line, on POSIX argv as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes stdout and stderr carry the program's UTF-8 bytes as they are: on Windows a console
// shows them as UTF-8 (its code page is set back however the program ends: RestoreConsole) and
// line ends stay "\n", as on POSIX. Nothing to do on POSIX.
void PrepareOutput();

// Sets the console's code page back to what it was before PrepareOutput, once: when the program
// returns or exits, when std::terminate ends it, and from a console event's handler before it
// ends the process (the console outlives the program, and its shell would go on in UTF-8).
// Allocates nothing and takes no lock. Nothing to do on POSIX.
void RestoreConsole() noexcept;

// Writes `text` to stderr at once, bypassing the C++ streams.
void WriteToStderr(std::string_view text);

// True when stderr is a terminal (a console on Windows).
bool StderrIsTerminal();

// The number of columns of the terminal that stderr shows; 80 when it cannot be told.
std::size_t TerminalWidth();

} // namespace talvxml::cli
