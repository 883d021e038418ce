// The signals that end or stop the command line and the one registry of what they remove first:
// for a single conversion a signal removes what was registered and ends the process by the same
// signal; for a batch the first only asks to stop, and a second holds the threads, removes what
// was registered (of the temporary documents in a worker's folder only this process's own),
// says its last words and exits with 128 + the signal. A signal the program was started with
// ignored stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "system/Signals.h"

namespace fs = std::filesystem;
using talvxml::cli::ExitCodeOfSignal;
using talvxml::cli::Removal;
using talvxml::cli::SignalGuard;
using talvxml::test::RunInChild;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;
using talvxml::test::TemporaryName;

TEST(SignalsTest, TheFirstSignalOfABatchOnlyAsksToStop) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SignalGuard guard(SignalGuard::Mode::kStop, 4, 2);
        EXPECT_FALSE(guard.stopRequested().load());
        EXPECT_EQ(guard.firstSignal(), 0);
        std::raise(signal);
        EXPECT_TRUE(guard.stopRequested().load());
        EXPECT_EQ(guard.firstSignal(), signal);
        EXPECT_EQ(ExitCodeOfSignal(signal), 128 + signal);
    }
}

// Holds the shared lock of a folder, as a live writer whose document waits there does.
class WriterHolds {
public:
    explicit WriterHolds(const fs::path& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(flock(fd_, LOCK_SH), 0);
    }
    ~WriterHolds() { close(fd_); }
    WriterHolds(const WriterHolds&) = delete;
    WriterHolds& operator=(const WriterHolds&) = delete;

private:
    int fd_;
};

// What a test registers: a waiting document in a folder the command made, a folder in which
// another writer's temporary document waits (the test holds its lock), a private folder three
// levels deep, and folders made (one that holds another's file stays).
struct Registered {
    TempDir root, elsewhere;
    fs::path waiting, made, others, privateFolder, outer, inner, keeps;
    bool madeIt = true;
    std::optional<WriterHolds> writer;

    Registered() {
        made = root.Mkdir("out/made");
        waiting = root.Write("out/made/" + TemporaryName(1));
        others = root.Write("out/" + TemporaryName(2));
        writer.emplace(root.path() / "out");
        privateFolder = root.Mkdir("scratch/talvxml-1");
        root.Write("scratch/talvxml-1/talvxml-verify-2/out/TALVXML.xml", "a checker's");
        root.Write("scratch/talvxml-1/talvxml-verify-2/out/" + TemporaryName(3));
        outer = root.Mkdir("a");
        inner = root.Mkdir("a/b");
        keeps = root.Mkdir("kept");
        root.Write("kept/someone-elses.txt");
    }
    void Register(SignalGuard& guard) const {
        const std::size_t first = guard.Reserve(6);
        guard.Set(first, Removal::kEmptyFolder, outer.c_str());
        guard.Set(first + 1, Removal::kEmptyFolder, inner.c_str());
        guard.Set(first + 2, Removal::kEmptyFolder, keeps.c_str());
        guard.Set(first + 3, Removal::kFile, waiting.c_str(), &madeIt);
        guard.Set(first + 4, Removal::kPrivateFolder, privateFolder.c_str());
        guard.Set(first + 5, Removal::kOwnTemporaryDocuments, (root.path() / "out").c_str());
    }
    void ExpectRemoved() const {
        EXPECT_FALSE(fs::exists(waiting));
        EXPECT_FALSE(fs::exists(made)) << "made by the command, and empty";
        EXPECT_FALSE(fs::exists(privateFolder));
        EXPECT_TRUE(fs::is_directory(root.path() / "scratch"));
        EXPECT_FALSE(fs::exists(outer));
        EXPECT_TRUE(fs::exists(keeps / "someone-elses.txt"));
        EXPECT_TRUE(fs::exists(others)) << "another writer's";
    }
};

TEST(SignalsTest, ASignalEndsAConversionWithWhatItRegisteredRemoved) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signal));
        const Registered registered;
        const auto run = RunInChild([&]() -> int {
            const rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none); // SIGQUIT's default action would write one
            SignalGuard guard(SignalGuard::Mode::kEnd, 8);
            registered.Register(guard);
            std::raise(signal);
            return 3; // not reached
        });
        EXPECT_EQ(run.signal, signal) << "exit code " << run.exitCode << ": " << run.err;
        registered.ExpectRemoved();
    }
}

TEST(SignalsTest, ASecondSignalHoldsTheWorkersRemovesWhatWasRegisteredAndEnds) {
    struct Case {
        int first, second, exitCode;
    };
    for (const Case& c : {Case{SIGINT, SIGINT, 130}, Case{SIGTERM, SIGINT, 130},
                          Case{SIGINT, SIGTERM, 143}, Case{SIGHUP, SIGHUP, 129}}) {
        SCOPED_TRACE(c.exitCode);
        const Registered registered;
        TempDir out;
        const std::string folder = out.str();
        const std::string lastWords = (registered.elsewhere.path() / "last-words").string();
        // Another writer's document in the worker's folder, which must stay.
        const fs::path others = out.Write(TemporaryName(0xfffff));
        const WriterHolds writer(out.path());
        const auto run = RunInChild([&]() -> int {
            SignalGuard guard(SignalGuard::Mode::kStop, 8, 1);
            registered.Register(guard);
            const std::size_t worker = guard.Reserve(1);
            static const std::string* said = nullptr;
            said = &lastWords;
            guard.SetLastWords(
                [](void*) {
                    const int fd = open(said->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                },
                nullptr);
            std::atomic<bool> making{false};
            std::optional<SignalGuard::Hold> hold(std::in_place);
            // A worker that, like a conversion, keeps making and replacing temporary documents,
            // each held open while it has its name.
            std::thread thread([&] {
                guard.WorkerStarted(0);
                guard.Set(worker, Removal::kOwnTemporaryDocuments, folder.c_str());
                std::string previous;
                int previousFd = -1;
                for (unsigned long n = 0;; ++n) {
                    const std::string temp = folder + "/" + TemporaryName(n);
                    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (!previous.empty()) unlink(previous.c_str());
                    if (previousFd >= 0) close(previousFd);
                    previous = temp;
                    previousFd = fd;
                    making = true;
                }
            });
            thread.detach();
            hold.reset();
            while (!making) std::this_thread::yield();
            std::raise(c.first);
            if (!guard.stopRequested().load()) return 3;
            std::raise(c.second); // ends the process
            return 4;
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find("stopped at once by a second signal"), std::string::npos) << run.err;
        EXPECT_EQ(TemporaryFilesIn(out.path()), std::vector<std::string>{others.filename()});
        registered.ExpectRemoved();
        EXPECT_TRUE(fs::exists(lastWords));
    }
}

// Started with a signal ignored (nohup, a job in the background), the command keeps it ignored:
// the signal neither ends a conversion nor stops a batch.
TEST(SignalsTest, ASignalIgnoredAtTheStartStaysIgnored) {
    for (const SignalGuard::Mode mode : {SignalGuard::Mode::kEnd, SignalGuard::Mode::kStop}) {
        for (const int signal : {SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(strsignal(signal)) +
                         (mode == SignalGuard::Mode::kEnd ? ", conversion" : ", batch"));
            const auto run = RunInChild([&]() -> int {
                (void)std::signal(signal, SIG_IGN);
                const SignalGuard guard(mode, 1, 1);
                std::raise(signal);
                return guard.stopRequested().load() ? 1 : 0;
            });
            EXPECT_EQ(run.signal, 0);
            EXPECT_EQ(run.exitCode, 0) << "the ignored signal stopped it";
        }
    }
}
