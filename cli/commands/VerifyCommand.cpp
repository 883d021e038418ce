// `talvxml verify`: checks TALVXML documents before they go to the importer: one or several
// documents, or every document of a catalog that `convert --batch` wrote.
#include <talvxml/DocumentVerifier.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "commands/Commands.h"
#include "output/PrintableText.h"
#include "system/WorkerPool.h"

namespace talvxml::cli {

namespace {

struct VerifyOptions {
    std::vector<std::string> documents;
    std::string input;
    std::string batch;
    std::string inputRoot;
    unsigned workers = 0;
    bool json = false;
    bool thorough = false;
    // Whether --input and --input-root were given at all (an unset shell variable gives "").
    bool inputGiven = false;
    bool inputRootGiven = false;
};

// Prints what checking `document` found: one line per problem on stdout (text or JSON), or the
// OK line. Returns whether the document is good.
bool Print(const VerifyOptions& options, const std::string& document,
           const std::string& inputFolder, const VerifyReport& report) {
    if (document.empty() && !options.json) {
        // No document: the catalog itself could not be listed.
        for (const VerifyProblem& problem : report.problems) {
            std::cerr << "talvxml verify: " << problem.ToString() << '\n';
        }
        return report.ok();
    }
    const std::string name = Printable(document);
    if (report.ok()) {
        if (!options.json) {
            std::cout << "OK " << name << ": well-formed, valid, references resolve; "
                      << "integrity key checked " << report.keyCheck;
            if (!inputFolder.empty()) {
                std::cout << "; the same document as the conversion of '" << Printable(inputFolder)
                          << "'";
            }
            std::cout << '\n';
        }
        return true;
    }
    for (const VerifyProblem& problem : report.problems) {
        if (options.json) {
            std::cout << problem.ToJson(document) << '\n';
        } else {
            std::cout << name << ": " << problem.ToString() << '\n';
        }
    }
    if (report.omitted > 0) {
        const VerifyProblem more{0, "",
                                 std::to_string(report.omitted) + " more problems not listed"};
        std::cout << (options.json ? more.ToJson(document) : name + ": " + more.message) << '\n';
    }
    std::cout << std::flush;
    const std::size_t count = report.problems.size() + report.omitted;
    std::cerr << "talvxml: " << name << ": " << count << (count == 1 ? " problem" : " problems")
              << '\n';
    return false;
}

int Summary(std::size_t documents, std::size_t failed) {
    if (documents > 1 || failed > 1) {
        std::cerr << "talvxml verify: " << documents
                  << (documents == 1 ? " document" : " documents") << " checked, "
                  << documents - failed << " good, " << failed << " with problems\n";
    }
    return failed == 0 ? kExitOk : kExitFailure;
}

int RunVerify(const VerifyOptions& options) {
    // An empty folder name would check the document without its folder, as if none was given.
    for (const auto& [given, value, option] :
         {std::tuple{options.inputGiven, &options.input, "--input"},
          std::tuple{options.inputRootGiven, &options.inputRoot, "--input-root"}}) {
        if (given && value->empty()) {
            std::cerr << "talvxml verify: " << option
                      << " names no folder: it is empty (see --help)\n";
            return kExitUsage;
        }
    }
    const bool batch = !options.batch.empty();
    if (batch && !options.documents.empty()) {
        std::cerr << "talvxml verify: give either DOC... or --batch OUTROOT (see --help)\n";
        return kExitUsage;
    }
    if (!batch && (options.inputRootGiven || options.workers != 0)) {
        std::cerr << "talvxml verify: --input-root and -j are for --batch only (see --help)\n";
        return kExitUsage;
    }
    if (!batch && options.documents.empty()) {
        std::cerr << "talvxml verify: DOC is required (see --help)\n";
        return kExitUsage;
    }
    if (!options.input.empty() && (batch || options.documents.size() > 1)) {
        std::cerr << "talvxml verify: --input names the folder of one DOC; for a catalog use "
                     "--batch OUTROOT --input-root ROOT (see --help)\n";
        return kExitUsage;
    }

    DocumentVerifier verifier;
    verifier.SetThorough(options.thorough);
    if (batch) {
        // The checks are the processor's work: one a processor this process may run on (its
        // affinity, as a scheduler or taskset sets it); more would only wait for one.
        const unsigned usable = UsableProcessors();
        unsigned workers = options.workers != 0 ? options.workers : usable;
        if (workers > usable) {
            std::cerr << "talvxml verify: -j " << workers << " is more than the " << usable
                      << (usable == 1 ? " processor" : " processors")
                      << " this process may run on; checking " << usable << " at once\n";
            workers = usable;
        }
        std::size_t documents = 0;
        const std::size_t failed = verifier.VerifyCatalog(
            options.batch, options.inputRoot, workers, [&](const CatalogDocument& document) {
                ++documents;
                Print(options, document.document, document.inputFolder, document.report);
            });
        return Summary(documents, failed);
    }
    verifier.SetInputFolder(options.input);
    std::size_t failed = 0;
    for (const std::string& document : options.documents) {
        if (!Print(options, document, options.input, verifier.VerifyFile(document))) ++failed;
    }
    return Summary(options.documents.size(), failed);
}

} // namespace

void AddVerifyCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* verify = app.add_subcommand(
        "verify",
        "Check TALVXML documents: form, schema, references, integrity key, and with "
        "the component folder that the document is its conversion");
    verify->add_option("DOC", options->documents, "The documents to check, e.g. out/TALVXML.xml");
    verify
        ->add_option("--input", options->input,
                     "The component folder the document was made from: the document must be "
                     "what converting it gives, and its metadata gives the unique identifier "
                     "and creation time for the integrity key")
        ->type_name("DIR");
    verify
        ->add_option("--batch", options->batch,
                     "Check every OUTROOT/<name>/TALVXML.xml, in name order")
        ->type_name("OUTROOT");
    verify
        ->add_option("--input-root", options->inputRoot,
                     "With --batch: ROOT/<name> is the component folder of OUTROOT/<name>")
        ->type_name("ROOT");
    verify
        ->add_option("-j,--jobs", options->workers,
                     "With --batch: number of documents checked at once (default: one a processor "
                     "this process may run on)")
        ->type_name("N")
        ->check(CLI::Range(1U, 4096U));
    verify->add_flag("--thorough", options->thorough,
                     "Check each document with the XML parser and the schema, every rule one by "
                     "one, also when it is the exact form a conversion writes (slower; the "
                     "verdict is the same)");
    verify->add_flag("--json", options->json,
                     "Print each problem as one JSON object on a line (JSON Lines): file, line, "
                     "path, message");
    verify->footer(
        "talvxml verify DOC... [--input DIR] [--json]\n"
        "talvxml verify --batch OUTROOT [--input-root ROOT] [-j N] [--json]\n\n"
        "Without --input the unique identifier is read back from the assembly's ID: each\n"
        "\"Vostr_\" as \"vq://\" or as it stands (for the first 16), and the key must fit one\n"
        "reading. A document is read once, piece by piece, in little memory whatever its size.\n"
        "Exit code 0 when every document is good; otherwise one line per problem on stdout,\n"
        "each with its line number and element path, a count on stderr, and exit code 1.");
    verify->callback([options, verify, &action] {
        options->inputGiven = verify->count("--input") > 0;
        options->inputRootGiven = verify->count("--input-root") > 0;
        action = [options] { return RunVerify(*options); };
    });
}

} // namespace talvxml::cli
