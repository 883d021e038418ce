// `talvxml convert`: one component folder into OUTPUT/TALVXML.xml, or with --batch a whole
// catalog of them.
#include <talvxml/TraceLog.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/BatchCommand.h"
#include "commands/Commands.h"
#include "conversion/ComponentConversion.h"
#include "conversion/OutputFolder.h"
#include "output/PrintableText.h"
#include "system/Utf8Path.h"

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

// One line on stderr, outside text in it made printable.
void Say(const char* kind, const std::string& text) {
    std::cerr << "talvxml: " << kind << Printable(text) << '\n';
}

int RunConvert(const ConvertOptions& options) {
    OutputFolder folder(options.settings.verify);
    const std::string notMade = folder.Make(PathFromUtf8(options.output));
    if (!notMade.empty()) {
        Say("", notMade);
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
    for (const std::string& error : outcome.errors) Say("error: ", error);
    for (const std::string& warning : outcome.warnings) Say("warning: ", warning);
    if (!outcome.converted) {
        Say("", outcome.failure);
        folder.RemoveMade(); // a failed run leaves no folder of its own making
        return kExitFailure;
    }
    const std::filesystem::path document = PathFromUtf8(outcome.documentPath).filename();
    std::cout << Utf8FromPath(PathFromUtf8(options.output) / document) << '\n';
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
        std::cerr << "talvxml convert: --list FILE is empty, which names no file (see --help)\n";
        return kExitUsage;
    }
    for (int i = 0; i < given; ++i) {
        if (!positionals[i].second->empty()) continue;
        std::cerr << "talvxml convert: " << positionals[i].first
                  << " is empty, which names no folder (see --help)\n";
        return kExitUsage;
    }
    // A document written though an importer would reject it is one the checker refuses.
    if (options.settings.keepRejected && (options.settings.strict || options.settings.verify)) {
        std::cerr << "talvxml convert: --keep-rejected and "
                  << (options.settings.strict ? "--strict" : "--verify")
                  << " contradict each other (see --help)\n";
        return kExitUsage;
    }
    if (!batch) {
        for (const CLI::Option* option : options.batchOnly) {
            if (option->count() == 0) continue;
            std::cerr << "talvxml convert: " << option->get_name()
                      << " is for --batch only (see --help)\n";
            return kExitUsage;
        }
        if (given != 2) {
            std::cerr << "talvxml convert: INPUT and OUTPUT are required (see --help)\n";
            return kExitUsage;
        }
        return RunConvert(options);
    }
    BatchOptions batchOptions = options.batchOptions;
    batchOptions.verbose = options.verbose;
    batchOptions.keepRejected = options.settings.keepRejected;
    batchOptions.strict = options.settings.strict;
    batchOptions.verify = options.settings.verify;
    if (!listFile.empty()) {
        if (given != 1) {
            std::cerr << "talvxml convert --list FILE: give OUTROOT only (see --help)\n";
            return kExitUsage;
        }
        batchOptions.outRoot = options.input;
    } else {
        if (given != 2) {
            std::cerr << "talvxml convert --batch: ROOT and OUTROOT are required (see --help)\n";
            return kExitUsage;
        }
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
    CLI::Option* input = convert->add_option(
        "INPUT", options->input,
        "Folder with the component's assembly (*uct), part and metadata (*csv) "
        "files; with --batch ROOT, the folder whose sub-folders are the components; "
        "with --list, OUTROOT");
    CLI::Option* output = convert->add_option(
        "OUTPUT", options->output,
        "Folder that receives TALVXML.xml (created with its parents if missing); "
        "with --batch OUTROOT, which receives OUTROOT/<name>/TALVXML.xml");
    convert->add_flag(
        "-v,--verbose", options->verbose,
        "Print the conversion's trace lines on stderr (with --batch, each line starts "
        "with its component's name in brackets)");
    convert->add_flag("--batch", options->batch,
                      "Convert every immediate sub-folder of ROOT into OUTROOT/<name>/TALVXML.xml");
    options->batchOnly = AddBatchOptions(*convert, options->batchOptions);
    const CLI::Option* list = convert->get_option("--list");
    convert->add_flag("--keep-rejected", options->settings.keepRejected,
                      "Write the document even when an importer would reject it (a name "
                      "without extension, no structure file, a text XML cannot carry, a name "
                      "that is not UTF-8); what "
                      "would reject it is printed as warnings (with --batch: for every "
                      "component); not with --strict or --verify");
    convert->add_flag("--strict", options->settings.strict,
                      "Fail on warnings too (no UniqueID in the metadata; with --batch also two "
                      "components of one UniqueID): the document is not written");
    convert->add_flag("--verify", options->settings.verify,
                      "Check the written document in full as 'talvxml verify DOC --input INPUT' "
                      "does before it replaces TALVXML.xml; if the checker finds a problem, each "
                      "is printed and the document is not written (a few times the time of the "
                      "conversion; with --batch: for every component, which then fails)");
    convert->footer(
        "talvxml convert INPUT OUTPUT [-v] [--keep-rejected | --strict] [--verify]\n"
        "talvxml convert --batch ROOT OUTROOT [options]\n"
        "talvxml convert --batch --list FILE OUTROOT [-0] [options]\n"
        "  options: [-j N] [-v | -q] [--progress WHEN] [--report FILE] [--failed FILE]\n"
        "           [--update] [--dry-run] [--keep-rejected | --strict] [--verify]\n\n"
        "On success the document's path is printed on stdout. On failure one line on stderr\n"
        "names the path and the reason, the exit code is 1, an earlier TALVXML.xml in OUTPUT\n"
        "stays as it was, and no folder that convert made is left.\n\n"
        "convert never reports success for a document that an importer rejects. A structure\n"
        "file whose name has no extension (its FileRef would name no File), a folder without\n"
        "an assembly or part file (rootRefs would name no Product), a name or metadata text\n"
        "holding a character that XML cannot carry (it would be written as U+FFFD) and a file\n"
        "name that is not UTF-8 (the document would name another file) each give one line\n"
        "'talvxml: error: ...'; the document is not written and the exit code is 1.\n"
        "--keep-rejected writes it anyway and prints them as warnings. Warnings ('talvxml:\n"
        "warning: ...': no UniqueID, so identifiers begin with \"_\" and collide across\n"
        "components) leave the exit code 0 unless --strict is given. Names in these lines and\n"
        "in the trace lines of -v show control characters as \\xNN.\n\n"
        "These causes are known from the scan of the folder, at little cost. --verify checks\n"
        "the complete document besides, in the process, before it goes into place: the XML\n"
        "and the schema, the document's rules, the integrity key, and that it is the document\n"
        "that converting INPUT gives (INPUT is converted a second time for that). Each problem\n"
        "the checker finds gives one line 'talvxml: error: line N, /TALVXML/...: ...'; then the\n"
        "document is not written, the exit code is 1 and an earlier TALVXML.xml stays.\n\n"
        "--batch shows its progress on stderr and ends with a summary of what was converted,\n"
        "skipped and failed, with each failure's reason. A failing component never stops the\n"
        "others; a component whose document an importer would reject fails as convert does,\n"
        "and its warnings are printed as they are found (also with -q), with one more for two\n"
        "components whose metadata gives the same UniqueID (both are written). A component is\n"
        "converted once its document is on disk for good: the batch commits its documents in\n"
        "waves (flush, rename, flush again), so a crash leaves every TALVXML.xml the earlier\n"
        "or the complete new one. --report writes a JSON Lines row for every component as it\n"
        "ends (in the batch's order; complete when the run ends, stopped or not); --failed\n"
        "lists the folders to convert again, ready for --list (-0: NUL-separated, as --list\n"
        "-0 reads). With --verify each document is checked before its wave is committed; a\n"
        "problem fails its component, the checker's problems its reason.\n\n"
        "SIGINT, SIGTERM or SIGHUP: no further component starts, the running ones finish, the\n"
        "report and summary are written and the exit code is 128 + the signal (130, 143, 129).\n"
        "A second signal stops at once, leaving no temporary file.\n\n"
        "Exit codes: 0 all converted or skipped, 1 a component failed (or the report could not\n"
        "be written, or no worker thread could be started), 2 the command line, the list or\n"
        "the paths were refused before anything ran (two output folders that are one, a report\n"
        "that is one of the documents or the list, or cannot be created), 128 + N stopped by\n"
        "signal N.\n"
        "See docs/scaling.md for the report's fields and for sharding a catalog.");
    convert->callback([options, input, output, list, &action] {
        options->given = static_cast<int>(input->count() + output->count());
        options->listGiven = list->count() > 0;
        action = [options] { return RunConvertCommand(*options); };
    });
}

} // namespace talvxml::cli
