// `talvxml convert --batch`: the batch's options, and the command that runs the engine with
// progress, report and summary and maps the outcome to an exit code.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace talvxml::cli {

// What `talvxml convert --batch` was given.
struct BatchOptions {
    std::string root;          // ROOT, or empty with a list
    std::string listFile;      // FILE of --list ("-": standard input), or empty
    bool nul = false;          // -0: the list and the failed list are NUL-separated
    std::string outRoot;       // OUTROOT
    unsigned workers = 0;      // 0: DefaultWorkers()
    bool verbose = false;      // the conversions' trace lines, each with its component's name
    bool quiet = false;        // on stderr only warnings, failures and a stop
    bool keepRejected = false; // write documents an importer would reject, causes as warnings
    bool strict = false;       // warnings fail their component
    bool verify = false;       // each document checked before its commit; a problem fails it
    std::string progress;      // auto, bar, plain, none; empty: auto, or none with --quiet
    std::string reportFile;    // --report FILE, or empty
    std::string failedFile;    // --failed FILE, or empty
    bool update = false;       // skip components whose document is up to date
    bool dryRun = false;       // say what would be done, do nothing
};

// The group of the options a batch takes, in the help and the man page.
inline constexpr const char* kBatchOptions = "Batch options";

// Adds the options that only a batch takes to the `convert` subcommand; returns them, so that
// the command can refuse them without --batch. (--batch, -v and the positionals are convert's.)
std::vector<CLI::Option*> AddBatchOptions(CLI::App& convert, BatchOptions& options);

// The number of workers without -j: the processors this process may run on, at most
// kMostDefaultWorkers.
unsigned DefaultWorkers();

// The whole command: collects the components, converts them (or with --dry-run says what it
// would do), writes the report and the failed list, shows progress and the summary on stderr.
// Returns the exit code: 0 all converted or skipped, 1 a component failed or the report could
// not be written, 2 the command line, the list or the paths were refused before anything ran,
// 128 + N when signal N stopped it.
int RunBatchCommand(const BatchOptions& options);

} // namespace talvxml::cli
