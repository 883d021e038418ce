// The talvxml command line: convert component folders into TALVXML documents.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Version.h"
#include "commands/Commands.h"
#include "commands/StandardOutput.h"
#include "output/Console.h"

namespace {

// What --version prints: the version and the settings this build was configured with.
std::string VersionText() {
    return std::string("talvxml ") + talvxml::kVersion +
           "\nnamespace host: " + talvxml::kNamespaceHost + "\nintegrity constant: " +
           (talvxml::kDefaultIntegrityConstant ? "the default" : "set for this build");
}

// Sets up the commands, parses the command line and runs the command chosen.
int Run(int argc, char** argv) {
    talvxml::cli::PrepareOutput();
    // UTF-8 arguments whatever the system's code page; CLI11 takes them as char*.
    std::vector<std::string> arguments = talvxml::cli::Utf8Arguments(argc, argv);
    std::vector<char*> utf8Argv;
    utf8Argv.reserve(arguments.size());
    for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
    CLI::App app{
        "talvxml: converts a component folder (an assembly file, its part files and\n"
        "metadata CSV files) into one TALVXML.xml product-structure document."};
    app.set_version_flag("--version", VersionText());
    app.require_subcommand(1);
    // The same options on every system: "/tmp/out" is a path on Windows too, never an option.
    app.allow_windows_style_options(false);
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
        app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
    } catch (const CLI::ParseError& e) {
        // --help and --version print here; what could not reach stdout is no success.
        const int code = app.exit(e);
        return code == 0 ? talvxml::cli::FlushStandardOutput(talvxml::cli::kExitOk)
                         : talvxml::cli::kExitUsage;
    }
    const int code = action ? action() : talvxml::cli::kExitUsage;
    // A command that succeeded but whose output (the document's path, verify's OK lines) did not
    // all reach stdout fails, as it would in a script's pipe.
    return code == talvxml::cli::kExitOk ? talvxml::cli::FlushStandardOutput(code) : code;
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past a file-size limit (ulimit -f) fails with EFBIG, so that the conversion fails
    // cleanly with a reason, where the signal's default action would end the process half-way.
    (void)signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        // What no command reports itself (no memory left, no thread to start): one line, as any
        // failure.
        std::cerr << "talvxml: " << e.what() << '\n';
        return talvxml::cli::kExitFailure;
    }
}
