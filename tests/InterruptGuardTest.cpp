// SIGINT and SIGTERM in a batch: the first only asks to stop; a second holds the workers,
// removes their temporary documents (even from a worker that keeps making them), says its last
// words and ends the process with 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "FaultSupport.h"
#include "InterruptGuard.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using talvxml::cli::InterruptGuard;
using talvxml::test::RunInChild;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;

TEST(InterruptGuardTest, RemovesTheTemporaryDocumentsOfAFolderAndNothingElse) {
    TempDir out;
    // Enough long names that the folder takes several reads of the entry buffer.
    const std::string padding(100, 'x');
    for (int i = 0; i < 300; ++i) {
        out.Write("part_" + padding + std::to_string(i) + ".shape3d");
        out.Write(".TALVXML.xml." + std::to_string(1000000000000000 + i) + ".tmp");
    }
    for (const char* keep : {"TALVXML.xml", ".TALVXML.xml.tmp", ".TALVXML.xml.ab.tmp.old",
                             "TALVXML.xml.0123456789abcdef.tmp"}) {
        out.Write(keep);
    }
    talvxml::cli::RemoveTemporaryDocuments(out.str().c_str());
    EXPECT_TRUE(TemporaryFilesIn(out.path()).empty());
    EXPECT_EQ(talvxml::test::EntriesOf(out.path()).size(), 304U);
    talvxml::cli::RemoveTemporaryDocuments((out.path() / "no-such").c_str()); // nothing happens
}

TEST(InterruptGuardTest, TheFirstSignalOnlyAsksToStop) {
    for (const int signal : {SIGINT, SIGTERM}) {
        InterruptGuard guard(2);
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
        TempDir out;
        const std::string folder = out.str();
        const std::string lastWords = (out.path() / "last-words").string();
        const auto run = RunInChild([&]() -> int {
            InterruptGuard guard(1);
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
                    const std::string temp = folder + "/.TALVXML.xml." + std::to_string(n) + ".tmp";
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
        EXPECT_TRUE(fs::exists(lastWords));
    }
}
