// SIGINT and SIGTERM in a batch: the first only asks to stop; a second holds the workers,
// removes their temporary documents (even from a worker that keeps making them) and those that
// wait for their commit, says its last words and ends the process with 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "system/InterruptGuard.h"

namespace fs = std::filesystem;
using talvxml::cli::InterruptGuard;
using talvxml::test::RunInChild;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;
using talvxml::test::TemporaryName;

TEST(InterruptGuardTest, TheFirstSignalOnlyAsksToStop) {
    for (const int signal : {SIGINT, SIGTERM}) {
        InterruptGuard guard(2, 4);
        EXPECT_FALSE(guard.stopRequested().load());
        EXPECT_EQ(guard.firstSignal(), 0);
        std::raise(signal);
        EXPECT_TRUE(guard.stopRequested().load());
        EXPECT_EQ(guard.firstSignal(), signal);
    }
}

TEST(InterruptGuardTest, ASecondSignalHoldsTheWorkersRemovesTheirTemporaryFilesAndEnds) {
    struct Case {
        int first, second, exitCode;
    };
    for (const Case& c :
         {Case{SIGINT, SIGINT, 130}, Case{SIGTERM, SIGINT, 130}, Case{SIGINT, SIGTERM, 143}}) {
        SCOPED_TRACE(c.exitCode);
        TempDir out, waiting;
        const std::string folder = out.str();
        const std::string lastWords = (out.path() / "last-words").string();
        // A document that waits for its commit in another folder, and one that nobody knows of.
        const std::string pending = waiting.Write(TemporaryName(1)).string();
        const std::string unknown = waiting.Write(TemporaryName(2)).string();
        const auto run = RunInChild([&]() -> int {
            InterruptGuard guard(1, 4);
            guard.Pending(2, pending.c_str());
            static const std::string* said = nullptr;
            said = &lastWords;
            guard.SetLastWords(
                [](void*) {
                    const int fd = open(said->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                },
                nullptr);
            std::atomic<bool> making{false};
            std::optional<InterruptGuard::Hold> hold(std::in_place);
            // A worker that, like a conversion, keeps making and replacing temporary documents.
            std::thread worker([&] {
                guard.WorkerStarted(0);
                guard.Converting(0, folder.c_str());
                std::string previous;
                for (unsigned long n = 0;; ++n) {
                    const std::string temp = folder + "/" + TemporaryName(n);
                    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd >= 0) close(fd);
                    if (!previous.empty()) unlink(previous.c_str());
                    previous = temp;
                    making = true;
                }
            });
            worker.detach();
            hold.reset();
            while (!making) std::this_thread::yield();
            std::raise(c.first);
            if (!guard.stopRequested().load()) return 3;
            std::raise(c.second); // ends the process
            return 4;
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find("stopped at once by a second signal"), std::string::npos) << run.err;
        EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
        EXPECT_FALSE(fs::exists(pending));
        EXPECT_TRUE(fs::exists(unknown));
        EXPECT_TRUE(fs::exists(lastWords));
    }
}
