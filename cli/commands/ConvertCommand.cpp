// `talvxml convert`: one component folder into OUTPUT/TALVXML.xml, or with --batch a whole
// catalog of them.
#include <talvxml/Conversion.h>
#include <talvxml/TraceLog.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/BatchCommand.h"
#include "commands/Commands.h"
#include "commands/HelpFormatter.h"
#include "conversion/ComponentConversion.h"
#include "conversion/OutputFolder.h"
#include "output/Messages.h"
#include "output/PrintableText.h"
#include "platform/FileSystem.h"
#include "system/DescriptorLimit.h"

namespace talvxml::cli {

namespace {

struct ConvertOptions {
    std::string input;      // INPUT; ROOT with --batch; OUTROOT with --list
    std::string output;     // OUTPUT; OUTROOT with --batch
    int given = 0;          // how many of the two were given, empty strings included
    bool listGiven = false; // --list, also with an empty FILE
    bool verbose = false;
    bool batch = false;
    ComponentSettings settings;          // --keep-rejected, --strict, --verify
    BatchOptions batchOptions;           // the options below --batch, given or not
    std::vector<CLI::Option*> batchOnly; // the options only a batch takes
};

// A command line that convert refuses, said on stderr; returns the exit code for it.
int Refused(const std::string& text) {
    Say(UsageMessage("convert", text));
    return kExitUsage;
}

int RunConvert(const ConvertOptions& options) {
    // With --verify the checker's own conversion holds files open beside the document: too few
    // of them (ulimit -n) is refused before anything is made, where a missing descriptor would
    // read as a problem of the document. (Without it, the run names the file it could not open.)
    if (options.settings.verify) {
        const DescriptorFit fit = FitWorkersToDescriptors(1, true, 1);
        if (fit.workers == 0) {
            Say(Message("the process may open " + std::to_string(fit.mostOpen) +
                        " files (ulimit -n), too few to convert a folder with --verify: run it "
                        "with ulimit -n " +
                        std::to_string(fit.leastLimit) + " or more"));
            return kExitUsage;
        }
    }
    OutputFolder folder(options.settings.verify);
    const std::string notMade = folder.Make(options.output);
    if (!notMade.empty()) {
        Say(Message(notMade));
        return kExitFailure;
    }
    if (options.verbose) {
        // The trace lines as the run formats them, one line each: the control characters and
        // bytes that are not UTF-8 of a name escaped, as in every other line.
        TraceLog::SetSink([](std::string_view line) {
            std::string text = Printable(line);
            text += '\n';
            std::cerr << text << std::flush;
        });
    }
    const ComponentOutcome outcome =
        ConvertComponent(options.input, options.output, options.settings, &folder);
    TraceLog::SetSink(nullptr);
    for (const std::string& error : outcome.errors) Say(ErrorMessage(error));
    for (const std::string& warning : outcome.warnings) Say(WarningMessage(warning));
    if (!outcome.converted) {
        Say(Message(outcome.failure));
        folder.RemoveMade(); // a failed run leaves no folder of its own making
        return kExitFailure;
    }
    // OUTPUT as it was given, the document's name joined as the library joins it.
    std::cout << sys::JoinPath(options.output, kDocumentName) << '\n';
    return kExitOk;
}

// The two positional arguments are INPUT OUTPUT, or ROOT OUTROOT with --batch, or OUTROOT alone
// with --list.
int RunConvertCommand(const ConvertOptions& options) {
    const std::string& listFile = options.batchOptions.listFile;
    const bool batch = options.batch || !listFile.empty();
    const int given = options.given;
    // An empty string names no folder (joined with a name, it would name the root folder's).
    const std::pair<const char*, const std::string*> positionals[] = {
        {batch && listFile.empty() ? "ROOT" : (batch ? "OUTROOT" : "INPUT"), &options.input},
        {batch ? "OUTROOT" : "OUTPUT", &options.output}};
    if (options.listGiven && listFile.empty()) {
        return Refused("--list FILE is empty, which names no file");
    }
    for (int i = 0; i < given; ++i) {
        if (!positionals[i].second->empty()) continue;
        return Refused(std::string(positionals[i].first) + " is empty, which names no folder");
    }
    // A document written though an importer would reject it is one the checker refuses.
    if (options.settings.keepRejected && (options.settings.strict || options.settings.verify)) {
        return Refused(std::string("--keep-rejected and ") +
                       (options.settings.strict ? "--strict" : "--verify") +
                       " contradict each other");
    }
    if (!batch) {
        for (const CLI::Option* option : options.batchOnly) {
            if (option->count() == 0) continue;
            return Refused(option->get_name() + " is for --batch only");
        }
        if (given != 2) return Refused("INPUT and OUTPUT are required");
        return RunConvert(options);
    }
    BatchOptions batchOptions = options.batchOptions;
    batchOptions.verbose = options.verbose;
    batchOptions.keepRejected = options.settings.keepRejected;
    batchOptions.strict = options.settings.strict;
    batchOptions.verify = options.settings.verify;
    if (!listFile.empty()) {
        if (given != 1) return Refused("with --list FILE give OUTROOT only, not ROOT");
        batchOptions.outRoot = options.input;
    } else {
        if (given != 2) return Refused("with --batch, ROOT and OUTROOT are required");
        batchOptions.root = options.input;
        batchOptions.outRoot = options.output;
    }
    return RunBatchCommand(batchOptions);
}

} // namespace

void AddConvertCommand(CLI::App& app, Action& action) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert = app.add_subcommand(
        "convert",
        "Convert one component folder into OUTPUT/TALVXML.xml, or a catalog with --batch");
    SetUsageForms(*convert, {"INPUT OUTPUT [OPTIONS]", "--batch ROOT OUTROOT [OPTIONS]",
                             "--batch --list FILE OUTROOT [OPTIONS]"});
    CLI::Option* input = convert->add_option(
        "INPUT", options->input,
        "The component folder: its assembly (a name ending in uct), part and metadata (csv) "
        "files. With --batch: ROOT, whose sub-folders are the components; with --list: "
        "OUTROOT");
    CLI::Option* output = convert->add_option(
        "OUTPUT", options->output,
        "The folder that receives TALVXML.xml, made with its parents when missing. With "
        "--batch: OUTROOT, which receives OUTROOT/<name>/TALVXML.xml");
    input->type_name("");
    output->type_name("");
    convert->add_flag("-v,--verbose", options->verbose,
                      "Print the conversion's trace lines on stderr; with --batch each line begins "
                      "with its component's name in brackets");
    convert
        ->add_flag("--batch", options->batch,
                   "Convert every immediate sub-folder of ROOT (a link to a folder counts as "
                   "one) into OUTROOT/<name>/TALVXML.xml, several at a time, with progress "
                   "and a summary on stderr")
        ->group(kBatchOptions);
    options->batchOnly = AddBatchOptions(*convert, options->batchOptions);
    const CLI::Option* list = convert->get_option("--list");
    convert->add_flag("--keep-rejected", options->settings.keepRejected,
                      "Write the document even when an importer would reject it, as the "
                      "library's convertIntoTALVXML does; what would reject it is printed as "
                      "warnings. Not with --strict or --verify");
    convert->add_flag("--strict", options->settings.strict,
                      "Fail on warnings too (no UniqueID, a part name left empty; with --batch "
                      "also two components of one UniqueID): the document is not written");
    convert->add_flag("--verify", options->settings.verify,
                      "Check the complete document before it replaces TALVXML.xml, as 'talvxml "
                      "verify DOC --input INPUT' does: each problem is printed and the document "
                      "is not written. It takes a few times the conversion's time");
    convert->footer(
        "On success the document's path is printed on stdout. On failure one line on stderr "
        "names the path and the reason, the exit code is 1, an earlier TALVXML.xml stays as it "
        "was, and no folder that convert made is left.\n"
        "\n"
        "convert never reports success for a document that an importer rejects. A structure "
        "file whose name has no extension, a folder without an assembly or part file, a name "
        "or metadata text holding a character that XML cannot carry and a name that is not "
        "UTF-8 each give a line 'talvxml: error: ...', and the document is not written. "
        "Warnings ('talvxml: warning: ...': no UniqueID, so the identifiers collide across "
        "components; a part whose name leaves an empty part name) leave the exit code 0 unless "
        "--strict is given.\n"
        "\n"
        "Exit codes: 0 converted, 1 the conversion (or a component of a batch) failed, 2 the "
        "command line, the list or the paths were refused before anything ran, 128 + N a batch "
        "stopped by signal N (130 SIGINT, 143 SIGTERM, 129 SIGHUP).\n"
        "\n"
        "The man page talvxml-convert(1) says more: the batch's commit, signals and report; "
        "docs/scaling.md tells how to spread a catalog over many processes.");
    convert->callback([options, input, output, list, &action] {
        options->given = static_cast<int>(input->count() + output->count());
        options->listGiven = list->count() > 0;
        action = [options] { return RunConvertCommand(*options); };
    });
}

} // namespace talvxml::cli
