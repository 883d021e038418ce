// The ending signals on POSIX: one handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE that
// unlinks and removes what was published, then ends the process by the same signal.
#include "system/EndingSignals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace talvxml::cli::ending {

namespace {

// What the signal handler may look at: the paths of the folders made so far, outermost first,
// each published before its folder is made (a folder that is then not made, or not empty, is
// left by rmdir as it is). The strings live in the one OutputFolder; the handler only reads
// pointers below `madeCount`.
std::array<const char*, kMostFolders> madePaths{};
std::atomic<std::size_t> madeCount{0};

// The file to remove first, or null: the string lives in the one OutputFolder.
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

void Install() {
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

void Restore() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
        sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    madeCount.store(0);
    pendingPath.store(nullptr);
}

void PublishFolder(std::size_t index, const std::filesystem::path& folder) {
    madePaths[index] = folder.c_str();
}

void SetFolderCount(std::size_t count) {
    madeCount.store(count);
}

void PublishPending(const std::filesystem::path* file) {
    pendingPath.store(file != nullptr ? file->c_str() : nullptr);
}

} // namespace talvxml::cli::ending
