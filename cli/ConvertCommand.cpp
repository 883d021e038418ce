// `talvxml convert`: one component folder into OUTPUT/TALVXML.xml, or with --batch a whole
// catalog of them.
#include <talvxml/TraceLog.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "BatchCommand.h"
#include "BatchConversion.h"
#include "Commands.h"

namespace talvxml::cli {

namespace {

// Sets up the convert subcommand and runs it either for one component or for a batch.
// AddConvertCommand binds the arguments to one shared ConvertOptions, and its callback only stores
// the work in `action`, to be run after parsing. RunConvertCommand then decides from the options
// what the positional arguments mean, rejects combinations that do not fit, and passes on to
// RunConvert or RunBatchCommand. Wrong usage is reported on stderr with kExitUsage before a folder
// is created or a conversion begins.
struct ConvertOptions {
    std::string input;  // INPUT; ROOT with --batch; OUTROOT with --list
    std::string output; // OUTPUT; OUTROOT with --batch
    bool verbose = false;
    bool batch = false;
    BatchOptions batchOptions;           // the options below --batch, given or not
    std::vector<CLI::Option*> batchOnly; // the options only a batch takes
};

int RunConvert(const ConvertOptions& options) {
    std::error_code error;
    // An existing folder is no error here. ConvertComponent needs the folder to exist, so this
    // comes first.
    std::filesystem::create_directories(options.output, error);
    if (error) {
        std::cerr << "talvxml: cannot create output folder '" << options.output
                  << "': " << error.message() << '\n';
        return kExitFailure;
    }
    if (options.verbose) {
        // Line and newline are joined before the write, so they reach stderr in a single
        // insertion, and the flush shows each line as the conversion gets there.
        TraceLog::SetSink([](std::string_view line) {
            std::string text(line);
            text += '\n';
            std::cerr << text << std::flush;
        });
    }
    std::string reason;
    const bool ok = ConvertComponent(options.input, options.output, reason);
    // The sink is process-wide state, so it is removed on success and failure alike, before the
    // result is printed.
    TraceLog::SetSink(nullptr);
    if (!ok) {
        std::cerr << "talvxml: " << reason << '\n';
        return kExitFailure;
    }
    // Only the document's path goes to stdout, while errors and trace lines go to stderr, so a
    // script can capture the path by itself.
    std::cout << (std::filesystem::path(options.output) / "TALVXML.xml").string() << '\n';
    return kExitOk;
}

// The two positional arguments are INPUT OUTPUT, or ROOT OUTROOT with --batch, or OUTROOT alone
// with --list.
int RunConvertCommand(const ConvertOptions& options) {
    // A list file implies a batch, so --list works without --batch.
    const bool batch = options.batch || !options.batchOptions.listFile.empty();
    // Counts the non-empty positional arguments; an argument given as an empty string counts as
    // missing.
    const int given = (options.input.empty() ? 0 : 1) + (options.output.empty() ? 0 : 1);
    if (!batch) {
        // Without this check a batch option given to a single conversion would be silently
        // ignored. count() is the number of times the option was given, so options left at their
        // defaults pass.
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
    // A copy, because `options` is const and the verbose flag and the folders still have to be
    // filled in.
    BatchOptions batchOptions = options.batchOptions;
    batchOptions.verbose = options.verbose;
    if (!batchOptions.listFile.empty()) {
        if (given != 1) {
            std::cerr << "talvxml convert --list FILE: give OUTROOT only (see --help)\n";
            return kExitUsage;
        }
        // Positional arguments are filled in order, so a lone OUTROOT lands in `input`: `--list
        // FILE out` gives input `out` and an empty output.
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
    // Shared because the parser writes into these fields and the action reads them after this
    // function has returned; a local object would be gone by then.
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* convert = app.add_subcommand(
        "convert",
        "Convert one component folder into OUTPUT/TALVXML.xml, or a catalog with --batch");
    // Neither positional argument is marked as required, since the number needed depends on the
    // mode; RunConvertCommand checks it once everything is parsed.
    convert->add_option(
        "INPUT", options->input,
        "Folder with the component's assembly (*uct), part and metadata (*csv) "
        "files; with --batch ROOT, the folder whose sub-folders are the components; "
        "with --list, OUTROOT");
    convert->add_option("OUTPUT", options->output,
                        "Folder that receives TALVXML.xml (created with its parents if missing); "
                        "with --batch OUTROOT, which receives OUTROOT/<name>/TALVXML.xml");
    convert->add_flag(
        "-v,--verbose", options->verbose,
        "Print the conversion's trace lines on stderr (with --batch, each line starts "
        "with its component's name in brackets)");
    convert->add_flag("--batch", options->batch,
                      "Convert every immediate sub-folder of ROOT into OUTROOT/<name>/TALVXML.xml");
    // These pointers refer to options held by the subcommand, and RunConvertCommand reads them
    // when the action runs, so `app` must still exist then.
    options->batchOnly = AddBatchOptions(*convert, options->batchOptions);
    convert->footer(
        "talvxml convert INPUT OUTPUT [-v]\n"
        "talvxml convert --batch ROOT OUTROOT [options]\n"
        "talvxml convert --batch --list FILE OUTROOT [-0] [options]\n"
        "  options: [-j N] [-v | -q] [--progress WHEN] [--report FILE] [--failed FILE]\n"
        "           [--update] [--dry-run]\n\n"
        "On success the document's path is printed on stdout. On failure one line on stderr\n"
        "names the path and the reason, the exit code is 1, and an earlier TALVXML.xml in\n"
        "OUTPUT stays as it was.\n\n"
        "--batch shows its progress on stderr and ends with a summary of what was converted,\n"
        "skipped and failed, with each failure's reason. A failing component never stops the\n"
        "others. --report writes a JSON Lines row for every component as it ends (in the\n"
        "batch's order; complete when the run ends, stopped or not); --failed lists the\n"
        "folders to convert again, ready for --list (-0: NUL-separated, as --list -0 reads).\n\n"
        "SIGINT or SIGTERM: no further component starts, the running ones finish, the report\n"
        "and summary are written and the exit code is 130 or 143. A second signal stops at\n"
        "once, leaving no temporary file.\n\n"
        "Exit codes: 0 all converted or skipped, 1 a component failed (or the report could not\n"
        "be written), 2 the command line or the list was unusable, 128 + N stopped by signal N.\n"
        "See docs/scaling.md for the report's fields and for sharding a catalog.");
    // Both lambdas hold a share of the options, but `action` is captured by reference and must
    // outlive the parsing. The callback runs only when the subcommand was chosen, so otherwise
    // `action` is left untouched.
    convert->callback(
        [options, &action] { action = [options] { return RunConvertCommand(*options); }; });
}

} // namespace talvxml::cli
