// What the command line needs of the system's console: UTF-8 arguments and output, stderr.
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
// shows them as UTF-8 (its code page is set back when the program ends) and line ends stay
// "\n", as on POSIX. Nothing to do on POSIX.
void PrepareOutput();

// Writes `text` to stderr at once, bypassing the C++ streams.
void WriteToStderr(std::string_view text);

// True when stderr is a terminal (a console on Windows).
bool StderrIsTerminal();

// The number of columns of the terminal that stderr shows; 80 when it cannot be told.
std::size_t TerminalWidth();

} // namespace talvxml::cli
