// The talvxml command line: convert component folders into TALVXML documents.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "Commands.h"
#include "Version.h"

int main(int argc, char** argv) {
    // A write past a file-size limit (ulimit -f) fails with EFBIG, so that the conversion fails
    // cleanly with a reason, where the signal's default action would end the process half-way.
    (void)signal(SIGXFSZ, SIG_IGN);
    CLI::App app{
        "talvxml: converts a component folder (an assembly file, its part files and\n"
        "metadata CSV files) into one TALVXML.xml product-structure document."};
    app.set_version_flag("--version", std::string("talvxml ") + talvxml::kVersion);
    app.require_subcommand(1);
    talvxml::cli::Action action;
    talvxml::cli::AddConvertCommand(app, action);
    talvxml::cli::AddVerifyCommand(app, action);
    app.footer("Run 'talvxml COMMAND --help' for a command's options.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? talvxml::cli::kExitOk : talvxml::cli::kExitUsage;
    }
    return action ? action() : talvxml::cli::kExitUsage;
}
