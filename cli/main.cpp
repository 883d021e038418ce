// The talvxml command line: convert component folders into TALVXML documents.
#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Version.h"

// Ties the commands to the parser and runs the one that was chosen. Every Add call gets the same
// `action`, which is called only after parsing ended without a ParseError; if it is still empty
// then, the exit code is kExitUsage.
int main(int argc, char** argv) {
    CLI::App app{
        "talvxml: converts a component folder (an assembly file, its part files and\n"
        "metadata CSV files) into one TALVXML.xml product-structure document."};
    app.set_version_flag("--version", std::string("talvxml ") + talvxml::kVersion);
    app.require_subcommand(1);
    talvxml::cli::Action action;
    talvxml::cli::AddConvertCommand(app, action);
    talvxml::cli::AddVerifyCommand(app, action);
    talvxml::cli::AddHelpCommand(app, action);
    app.footer("Run 'talvxml help COMMAND' or 'talvxml COMMAND --help' for a command's options.");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::string* unknown = talvxml::cli::FirstUnknownCommand(app, args)) {
        return talvxml::cli::UnknownCommand(app, *unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too; exit prints their text and returns 0. Its
        // other codes are all folded into kExitUsage.
        const int code = app.exit(e);
        return code == 0 ? talvxml::cli::kExitOk : talvxml::cli::kExitUsage;
    }
    return action ? action() : talvxml::cli::kExitUsage;
}
