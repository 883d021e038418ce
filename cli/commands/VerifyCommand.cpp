// `talvxml verify`: checks TALVXML documents before they go to the importer: one or several
// documents, or every document of a catalog that `convert --batch` wrote.
#include <talvxml/DocumentVerifier.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "commands/Commands.h"
#include "commands/HelpFormatter.h"
#include "commands/OptionChecks.h"
#include "output/Messages.h"
#include "output/PrintableText.h"
#include "platform/FileSystem.h"
#include "system/DescriptorLimit.h"
#include "system/ScratchFolder.h"
#include "system/Signals.h"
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
    bool quiet = false;   // nothing but the problems
    bool verbose = false; // an OK line for each good document too
    // Whether --input and --input-root were given at all (an unset shell variable gives "").
    bool inputGiven = false;
    bool inputRootGiven = false;
    bool batchGiven = false;
};

// The group of the options that check a catalog, in the help and the man page.
constexpr const char* kCatalogOptions = "Catalog options";

// A command line that verify refuses, said on stderr; returns the exit code for it.
int Refused(const std::string& text) {
    Say(UsageMessage("verify", text));
    return kExitUsage;
}

// Prints what checking `document` found: one line per problem on stdout (text or JSON) and their
// count on stderr (not with -q), or with -v the OK line. Returns whether the document is good.
bool Print(const VerifyOptions& options, const std::string& document,
           const std::string& inputFolder, const VerifyReport& report) {
    if (document.empty() && !options.json) {
        // No document: the catalog itself could not be listed.
        for (const VerifyProblem& problem : report.problems) Say(Message(problem.ToString()));
        return report.ok();
    }
    const std::string name = Printable(document);
    if (report.ok()) {
        if (options.verbose && !options.json) {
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
        const VerifyProblem more{
            0, "",
            report.omittedAtLeast
                ? "at least " + std::to_string(report.omitted) +
                      " more problems not listed; the document is not read further"
                : std::to_string(report.omitted) + " more problems not listed"};
        std::cout << (options.json ? more.ToJson(document) : name + ": " + more.message) << '\n';
    }
    std::cout << std::flush;
    const std::size_t count = report.problems.size() + report.omitted;
    if (!options.quiet) {
        Say(Message(name + ": " + (report.omittedAtLeast ? "at least " : "") +
                    std::to_string(count) + (count == 1 ? " problem" : " problems")));
    }
    return false;
}

int Summary(const VerifyOptions& options, std::size_t documents, std::size_t failed) {
    if ((documents > 1 || failed > 1) && !options.quiet) {
        Say(Message(std::to_string(documents) + (documents == 1 ? " document" : " documents") +
                    " checked, " + std::to_string(documents - failed) + " good, " +
                    std::to_string(failed) + " with problems"));
    }
    return failed == 0 ? kExitOk : kExitFailure;
}

int RunVerify(const VerifyOptions& options) {
    // An empty folder name would check the document without its folder, as if none was given.
    for (const auto& [given, value, option] :
         {std::tuple{options.inputGiven, &options.input, "--input"},
          std::tuple{options.inputRootGiven, &options.inputRoot, "--input-root"},
          std::tuple{options.batchGiven, &options.batch, "--batch"}}) {
        if (given && value->empty()) {
            return Refused(std::string(option) + " names no folder: it is empty");
        }
    }
    const bool batch = !options.batch.empty();
    if (batch && !options.documents.empty()) {
        return Refused("give either DOC... or --batch OUTROOT");
    }
    if (!batch && options.inputRootGiven) return Refused("--input-root is for --batch only");
    if (!batch && options.workers != 0) return Refused("-j is for --batch only");
    if (!batch && options.documents.empty()) return Refused("DOC is required");
    if (!options.input.empty() && (batch || options.documents.size() > 1)) {
        return Refused(
            "--input names the folder of one DOC; for a catalog use --batch OUTROOT --input-root "
            "ROOT");
    }
    if (options.quiet && options.verbose) return Refused("-q and -v exclude each other");
    if (options.verbose && options.json) {
        return Refused("--json prints only the problems' objects: leave out -v");
    }

    // With a component folder the checker converts it into a temporary folder of its own: made
    // inside a private scratch folder that a signal ending the command removes with it (as
    // convert --verify does), so that a Ctrl-C during that conversion leaves nothing behind.
    std::optional<SignalGuard> guard;
    std::optional<ScratchFolder> scratch;
    if (!options.input.empty() || !options.inputRoot.empty()) {
        guard.emplace(SignalGuard::Mode::kEnd, ScratchFolder::kSlots);
        scratch.emplace(*guard);
    }
    // A check holds files open (the document; with a folder, the checker's own conversion, as a
    // batch's worker with --verify does): as many checks at once as the files the process may
    // open leave room for, and none when not even one fits, where a missing descriptor would
    // read as a problem of the document.
    const bool withFolder = options.inputGiven || options.inputRootGiven;
    const unsigned asked = !batch                 ? 1U
                           : options.workers != 0 ? options.workers
                                                  : UsableProcessors();
    const DescriptorFit fit = FitWorkersToDescriptors(asked, withFolder, 1);
    if (fit.workers == 0) {
        Say(Message("the process may open " + std::to_string(fit.mostOpen) +
                    " files (ulimit -n), too few to check a document" +
                    (withFolder ? " with its folder" : "") + ": run it with ulimit -n " +
                    std::to_string(fit.leastLimit) + " or more"));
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
            if (!options.quiet)
                Say(Message("-j " + std::to_string(workers) + " is more than the " +
                            std::to_string(usable) + (usable == 1 ? " processor" : " processors") +
                            " this process may run on; checking " + std::to_string(usable) +
                            " at once"));
            workers = usable;
        }
        if (workers > fit.workers) {
            if (!options.quiet) {
                Say(Message("only " + std::to_string(fit.workers) +
                            " at once: the process may open " + std::to_string(fit.mostOpen) +
                            " files (ulimit -n)"));
            }
            workers = fit.workers;
        }
        std::size_t documents = 0;
        const std::size_t failed = verifier.VerifyCatalog(
            options.batch, options.inputRoot, workers, [&](const CatalogDocument& document) {
                ++documents;
                Print(options, document.document, document.inputFolder, document.report);
            });
        return Summary(options, documents, failed);
    }
    // (A drive alone, "Z:", spelled so that the checker's conversion stays in that drive's folder.)
    if (options.inputGiven) verifier.SetInputFolder(sys::FolderToJoin(options.input));
    std::size_t failed = 0;
    for (const std::string& document : options.documents) {
        if (!Print(options, document, options.input, verifier.VerifyFile(document))) ++failed;
    }
    return Summary(options, options.documents.size(), failed);
}

} // namespace

void AddVerifyCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<VerifyOptions>();
    CLI::App* verify = app.add_subcommand(
        "verify",
        "Check TALVXML documents before import: form, schema, references, integrity key, and "
        "with the component folder that the document is its conversion");
    SetUsageForms(*verify, {"DOC... [OPTIONS]", "--batch OUTROOT [OPTIONS]"});
    verify->add_option("DOC", options->documents, "The documents to check, e.g. out/TALVXML.xml")
        ->type_name("");
    verify
        ->add_option("--input", options->input,
                     "The component folder the document was made from: the document must be "
                     "what converting it gives, and its metadata gives the unique identifier "
                     "and creation time for the integrity key")
        ->type_name("DIR");
    verify->add_flag("-q,--quiet", options->quiet,
                     "Print nothing but the problems: no count of a document's problems, no "
                     "summary");
    verify->add_flag("-v,--verbose", options->verbose,
                     "Print a line 'OK DOC: ...' for each good document too, saying how its "
                     "integrity key was checked");
    verify->add_flag("--json", options->json,
                     "Print each problem as one JSON object on a line (JSON Lines) with file, "
                     "line, path and message");
    verify
        ->add_option("--batch", options->batch,
                     "Check every OUTROOT/<name>/TALVXML.xml, in name order; a sub-folder "
                     "without a document is a problem")
        ->type_name("OUTROOT")
        ->group(kCatalogOptions);
    verify
        ->add_option("--input-root", options->inputRoot,
                     "ROOT/<name> is the component folder of OUTROOT/<name>, as --input is of "
                     "one document")
        ->type_name("ROOT")
        ->group(kCatalogOptions);
    verify
        ->add_option("-j,--jobs", options->workers,
                     "Check N documents at once, 1 to 4096 (default: one a processor this "
                     "process may run on)")
        ->type_name("N")
        ->check(WholeNumber(1, 4096))
        ->group(kCatalogOptions);
    verify->add_flag("--thorough", options->thorough,
                     "Check each document with the XML parser and the schema, every rule one by "
                     "one, also when it is the exact form a conversion writes (slower; the "
                     "verdict is the same)");
    verify->footer(
        "A good document prints nothing (with -v one line 'OK ...'). Each problem is one line "
        "on stdout with the document's name, the problem's line number and element path; a "
        "count of a document's problems and, for several documents, a summary go to stderr "
        "(not with -q).\n"
        "\n"
        "A document that is exactly what a conversion writes is accepted without an XML parser; "
        "any other goes through the parser and the schema, which say what is wrong.\n"
        "\n"
        "Without --input the unique identifier is read back from the assembly's ID (each "
        "\"Vostr_\" as \"vq://\" or as it stands), and the key must fit one reading. A document "
        "is read once, piece by piece, in a few megabytes whatever its size.\n"
        "\n"
        "Exit codes: 0 every document is good, 1 a document has a problem or cannot be read, 2 "
        "the command line was refused.");
    verify->callback([options, verify, &action] {
        options->inputGiven = verify->count("--input") > 0;
        options->inputRootGiven = verify->count("--input-root") > 0;
        options->batchGiven = verify->count("--batch") > 0;
        action = [options] { return RunVerify(*options); };
    });
}

} // namespace talvxml::cli
