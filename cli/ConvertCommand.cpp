// `talvxml convert`: one component folder into OUTPUT/TALVXML.xml, or with --batch a whole
// catalog of them.
#include <talvxml/TraceLog.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "BatchConversion.h"
#include "Commands.h"
#include "ComponentConversion.h"
#include "OutputFolder.h"
#include "PrintableText.h"
#include "Utf8Path.h"

namespace talvxml::cli {

namespace {

struct ConvertOptions {
    std::string input;      // INPUT; ROOT with --batch; OUTROOT with --list
    std::string output;     // OUTPUT; OUTROOT with --batch
    int given = 0;          // how many of the two were given, empty strings included
    bool listGiven = false; // --list, also with an empty FILE
    bool verbose = false;
    bool batch = false;
    std::string listFile;
    unsigned workers = 0;
    ComponentSettings settings; // --keep-rejected, --strict, --verify
};

// One line on stderr, outside text in it made printable.
void Say(const char* kind, const std::string& text) {
    std::cerr << "talvxml: " << kind << Printable(text) << '\n';
}

int RunConvert(const ConvertOptions& options) {
    OutputFolder folder;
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
    const bool batch = options.batch || !options.listFile.empty();
    const int given = options.given;
    // An empty string names no folder (joined with a name, it would name the root folder's).
    const std::pair<const char*, const std::string*> positionals[] = {
        {batch && options.listFile.empty() ? "ROOT" : (batch ? "OUTROOT" : "INPUT"),
         &options.input},
        {batch ? "OUTROOT" : "OUTPUT", &options.output}};
    if (options.listGiven && options.listFile.empty()) {
        std::cerr << "talvxml convert: --list FILE is empty, which names no file (see --help)\n";
        return kExitUsage;
    }
    for (int i = 0; i < given; ++i) {
        if (!positionals[i].second->empty()) continue;
        std::cerr << "talvxml convert: " << positionals[i].first
                  << " is empty, which names no folder (see --help)\n";
        return kExitUsage;
    }
    if (!batch) {
        if (options.workers != 0) {
            std::cerr << "talvxml convert: -j is for --batch only (see --help)\n";
            return kExitUsage;
        }
        if (options.settings.keepRejected && (options.settings.strict || options.settings.verify)) {
            std::cerr << "talvxml convert: --keep-rejected and "
                      << (options.settings.strict ? "--strict" : "--verify")
                      << " contradict each other (see --help)\n";
            return kExitUsage;
        }
        if (given != 2) {
            std::cerr << "talvxml convert: INPUT and OUTPUT are required (see --help)\n";
            return kExitUsage;
        }
        return RunConvert(options);
    }
    if (options.settings.keepRejected || options.settings.strict || options.settings.verify) {
        std::cerr << "talvxml convert: --keep-rejected, --strict and --verify are for one "
                     "component, not --batch (see --help)\n";
        return kExitUsage;
    }
    BatchOptions batchOptions;
    batchOptions.workers = options.workers;
    batchOptions.verbose = options.verbose;
    if (!options.listFile.empty()) {
        if (given != 1) {
            std::cerr << "talvxml convert --list FILE: give OUTROOT only (see --help)\n";
            return kExitUsage;
        }
        batchOptions.listFile = options.listFile;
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
    CLI::Option* list =
        convert
            ->add_option(
                "--list", options->listFile,
                "With --batch: take the component folders from FILE, one a line (empty "
                "lines and lines starting with # are skipped); each goes to "
                "OUTROOT/<its folder's name>, and two folders of the same name are refused")
            ->type_name("FILE");
    convert
        ->add_option("-j,--jobs", options->workers,
                     "With --batch: number of components converted at once (default: one a core)")
        ->type_name("N")
        ->check(CLI::Range(1U, 4096U));
    convert->add_flag("--keep-rejected", options->settings.keepRejected,
                      "Write the document even when an importer would reject it (a name "
                      "without extension, no structure file, a text XML cannot carry, a name "
                      "that is not UTF-8); what "
                      "would reject it is printed as warnings");
    convert->add_flag("--strict", options->settings.strict,
                      "Fail on warnings too (no UniqueID in the metadata): the document is not "
                      "written");
    convert->add_flag("--verify", options->settings.verify,
                      "Check the written document in full as 'talvxml verify DOC --input INPUT' "
                      "does before it replaces TALVXML.xml; if the checker finds a problem, each "
                      "is printed and the document is not written (a few times the time of the "
                      "conversion)");
    convert->footer(
        "talvxml convert INPUT OUTPUT [-v] [--keep-rejected | --strict] [--verify]\n"
        "talvxml convert --batch ROOT OUTROOT [-j N] [-v]\n"
        "talvxml convert --batch --list FILE OUTROOT [-j N] [-v]\n\n"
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
        "--batch shows its progress on stderr (a bar on a terminal, otherwise a line every few\n"
        "seconds) and ends with a summary of what was converted and what failed, with each\n"
        "failure's reason. A failing component never stops the others; the exit code is 1 when\n"
        "any failed, 2 when the list file is unusable.");
    convert->callback([options, input, output, list, &action] {
        options->given = static_cast<int>(input->count() + output->count());
        options->listGiven = list->count() > 0;
        action = [options] { return RunConvertCommand(*options); };
    });
}

} // namespace talvxml::cli
