// Making the output folder one level at a time, remembering each level made, also for a signal
// handler.
#include "OutputFolder.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <system_error>

namespace fs = std::filesystem;

namespace talvxml::cli {

namespace {

// What the signal handler may look at: the paths of the folders made so far, outermost first,
// each published before its folder is made (a folder that is then not made, or not empty, is
// left by rmdir as it is). The strings live in `made_` of the one OutputFolder; the handler only
// reads pointers below `madeCount`.
constexpr std::size_t kMostFolders = 256;
std::array<const char*, kMostFolders> madePaths{};
std::atomic<std::size_t> madeCount{0};

// The file to remove first, or null: the string lives in `pendingFile_` of the one OutputFolder.
std::atomic<const char*> pendingPath{nullptr};

// Ctrl-C, a kill, a hang-up, Ctrl-\ and a reader of the -v trace that went away.
constexpr std::array<int, 5> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
std::array<struct sigaction, kEndingSignals.size()> previous{};

extern "C" void RemoveMadeAndEnd(int sig) {
    if (const char* file = pendingPath.load()) unlink(file);
    for (std::size_t i = madeCount.load(); i > 0; --i) rmdir(madePaths[i - 1]);
    // The process ends as it would have without this handler: by the signal, once it returns.
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

} // namespace

OutputFolder::OutputFolder() {
    made_.reserve(kMostFolders); // the paths never move while the handler may read them
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = RemoveMadeAndEnd;
        sigemptyset(&action.sa_mask);
        for (const int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
        sigaction(kEndingSignals[i], nullptr, &previous[i]);
        // A signal the program was started with ignored (nohup, a background job) stays so.
        if (previous[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
}

OutputFolder::~OutputFolder() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    madeCount.store(0);
    pendingPath.store(nullptr);
}

void OutputFolder::RemoveOnSignal(const std::string& path) {
    pendingPath.store(nullptr); // before the string changes
    pendingFile_ = path;
    if (!pendingFile_.empty()) pendingPath.store(pendingFile_.c_str());
}

std::string OutputFolder::Make(const fs::path& folder) {
    // The missing folders, from `folder` outwards.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error))) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (made_.size() + missing.size() > kMostFolders) {
        error = std::make_error_code(std::errc::filename_too_long);
        missing.clear();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made_.push_back(*it);
        madePaths[made_.size() - 1] = made_.back().c_str();
        madeCount.store(made_.size());
        if (!fs::create_directory(*it, error)) {
            // Not made by this run (another process was quicker), or not made at all.
            madeCount.store(made_.size() - 1);
            made_.pop_back();
        }
        if (error) break;
    }
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) return "";
    RemoveMade();
    return "cannot create output folder '" + folder.string() + "': " + error.message();
}

void OutputFolder::RemoveMade() {
    madeCount.store(0);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code error;
        fs::remove(*it, error); // an empty folder only: what another process put there stays
    }
    made_.clear();
}

} // namespace talvxml::cli
