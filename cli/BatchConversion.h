// Batch conversion: many component folders, each into OUTROOT/<name>/TALVXML.xml, on N workers.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace talvxml::cli {

// One component of a batch: its folder and the name of its folder under OUTROOT.
struct BatchComponent {
    std::string name;
    std::filesystem::path input;
};

// The immediate sub-folders of `root`, sorted by name (a symbolic link to a folder counts as a
// folder; `outRoot` itself is left out when it lies in `root`). Returns "" or why `root` cannot
// be listed.
std::string ListComponents(const std::filesystem::path& root, const std::filesystem::path& outRoot,
                           std::vector<BatchComponent>& components);

// The folders named in `listFile`, one a line, in the file's order; a component's name is its
// folder's last path element. Lines are taken as they are, without a trailing CR; empty lines
// and lines that start with "#" are skipped; relative folders are relative to the current folder.
// Returns "" or what is wrong: the file cannot be read, a line has no usable name ("/", "."), or
// two lines have the same name (both would write the same document, so none is converted).
std::string ReadComponentList(const std::filesystem::path& listFile,
                              std::vector<BatchComponent>& components);

// How far a batch has come.
struct BatchProgress {
    std::size_t total = 0;
    std::size_t done = 0; // converted or failed
    std::size_t failed = 0;
    double seconds = 0; // since the batch started
};

// "[#######.............]  350/1000  35%  120/s  0:05 left", fitted to `width` columns.
std::string FormatProgressBar(const BatchProgress& progress, std::size_t width);
// "talvxml: 350 of 1000 components done (2 failed), 120/s, about 5 s left"
std::string FormatProgressLine(const BatchProgress& progress);

struct BatchFailure {
    std::string name;
    std::filesystem::path input;
    std::string reason;
};

struct BatchSummary {
    std::size_t total = 0;
    std::size_t converted = 0;
    std::vector<BatchFailure> failures; // in the components' order
    double seconds = 0;
};

struct BatchSettings {
    unsigned workers = 1;
    // Called on the calling thread about every `progressInterval` while the batch runs, and once
    // at its end.
    std::function<void(const BatchProgress&)> onProgress;
    std::chrono::milliseconds progressInterval{5000};
};

// Converts every component into outRoot/<name>/TALVXML.xml (the folders are created), each with
// a builder of its own, so that every document is the one `talvxml convert` gives for that folder
// whatever the number of workers. A component that fails is recorded with its reason; the others
// go on.
BatchSummary ConvertBatch(const std::vector<BatchComponent>& components,
                          const std::filesystem::path& outRoot, const BatchSettings& settings);

// What `talvxml convert --batch` was given.
struct BatchOptions {
    std::string root;     // ROOT, or empty with a list file
    std::string listFile; // FILE of --list, or empty
    std::string outRoot;  // OUTROOT
    unsigned workers = 0; // 0: one a core
    bool verbose = false; // the conversions' trace lines on stderr, each with its component's name
};

// The whole command: collects the components, converts them with progress on stderr and prints
// the summary. Returns the command line's exit code.
int RunBatchCommand(const BatchOptions& options);

} // namespace talvxml::cli
