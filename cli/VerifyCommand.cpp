// `talvxml verify`: checks a TALVXML document before it goes to the importer.
#include <talvxml/DocumentVerifier.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"

namespace talvxml::cli {

namespace {

// Registers the verify subcommand and leaves its check for later: parsing fills a VerifyOptions,
// the subcommand's callback stores an action bound to it, and calling that action enters
// RunVerify. RunVerify hands both strings to a DocumentVerifier and turns its report into printed
// lines and an exit code.
struct VerifyOptions {
    std::string document;
    std::string input;
};

int RunVerify(const VerifyOptions& options) {
    DocumentVerifier verifier;
    verifier.SetInputFolder(options.input);
    const VerifyReport report = verifier.VerifyFile(options.document);
    if (report.ok()) {
        std::cout << "OK " << options.document << ": well-formed, valid, references resolve; "
                  << "integrity key checked " << report.keyCheck << '\n';
        return kExitOk;
    }
    for (const VerifyProblem& problem : report.problems) {
        std::cout << options.document << ": " << problem.ToString() << '\n';
    }
    // Flushed before the count goes to stderr, so that on a terminal showing both streams the
    // count follows the problem lines.
    std::cout << std::flush;
    std::cerr << "talvxml: " << options.document << ": " << report.problems.size()
              << (report.problems.size() == 1 ? " problem" : " problems") << '\n';
    return kExitFailure;
}

} // namespace

void AddVerifyCommand(CLI::App& app, Action& action) {
    // Shared, because CLI11 writes into these strings during parsing, after this function has
    // returned; the copies in the lambdas keep them alive until the action has run.
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* verify = app.add_subcommand(
        "verify", "Check a TALVXML document: form, schema, references and integrity key");
    verify->add_option("DOC", options->document, "The document to check, e.g. out/TALVXML.xml")
        ->required();
    verify->add_option("--input", options->input,
                       "The component folder the document was made from: its metadata gives the "
                       "unique identifier and creation time for the integrity key");
    verify->footer(
        "Without --input the unique identifier is read back from the assembly's ID\n"
        "(\"Vostr_\" as \"vq://\"). Exit code 0 when every check holds; otherwise one line per\n"
        "problem on stdout, each with its line number or element path, and exit code 1.");
    // `action` is held by reference here, so it must outlive the parsing.
    verify->callback([options, &action] { action = [options] { return RunVerify(*options); }; });
}

} // namespace talvxml::cli
