// The console on POSIX: arguments and output are bytes already.
#include <sys/ioctl.h>
#include <unistd.h>

#include "output/Console.h"

namespace talvxml::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void PrepareOutput() {}

void RestoreConsole() noexcept {}

void WriteToStderr(std::string_view text) {
    // write() may take only part of the text, so the loop goes on with what is left.
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        // A failure drops the rest without a word, as there is no result to report it in.
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

std::size_t TerminalWidth() {
    winsize size{};
    // A terminal whose size was never set reports 0 columns, which also leads to the 80 below.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

} // namespace talvxml::cli
