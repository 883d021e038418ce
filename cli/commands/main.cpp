// The talvxml command line: convert component folders into TALVXML documents.
#include <signal.h>

#include <exception>
#include <string>

#include "commands/CommandLine.h"
#include "commands/Commands.h"
#include "output/Console.h"
#include "output/Messages.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past a file-size limit (ulimit -f) fails with EFBIG, so that the conversion fails
    // cleanly with a reason, where the signal's default action would end the process half-way.
    (void)signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        talvxml::cli::PrepareOutput();
        // UTF-8 arguments whatever the system's code page.
        return talvxml::cli::RunCommandLine(talvxml::cli::Utf8Arguments(argc, argv));
    } catch (const std::exception& e) {
        // What no command reports itself (no memory left, no thread to start): one line, as any
        // failure.
        talvxml::cli::Say(talvxml::cli::Message(e.what()));
        return talvxml::cli::kExitFailure;
    }
}
