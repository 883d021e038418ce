// `talvxml convert --batch` stopped by a signal in mid-run, as a user or a scheduler stops it:
// the first signal lets the running component finish and starts no other; a second ends the run
// at once. Either way the report and the failed list are complete, with "not-started" rows, no
// temporary document is left, and the exit code is 128 + the signal.
//
// The run is caught deterministically in the middle of a large component: the command line's own
// code runs in a child that stops when the document's writer reaches a given entry; the test
// sends the signals there and lets it go on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "PlatformFaults.h"
#include "TestSupport.h"
#include "TraceLog.h"
#include "batch/BatchReport.h"

#ifdef TALVXML_CLI_PATH

namespace fs = std::filesystem;
using talvxml::test::Catches;
using talvxml::test::ChildMoment;
using talvxml::test::ChildResult;
using talvxml::test::OpenFileSizeIn;
using talvxml::test::ReadFile;
using talvxml::test::RunCli;
using talvxml::test::RunCommandLineInChild;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;

namespace {

// A catalog of a large component (its document takes a while to write) and two small ones,
// listed in that order.
struct Catalog {
    TempDir dir;
    fs::path list;
    fs::path out;
    fs::path report;
    fs::path failed;
    std::vector<std::string> inputs;

    Catalog() {
        for (const char* name : {"big", "small1", "small2"}) {
            const std::string folder = (dir.path() / "catalog" / name).string();
            inputs.push_back(folder);
            const int parts = std::string(name) == "big" ? 10000 : 2;
            talvxml::test::ComponentFolder()
                .Assembly(std::string(name) + ".product")
                .NumberedParts(parts, "shaft_1", 5)
                .Metadata(talvxml::test::MetadataText({{"UniqueID", std::string("vq://") + name}}),
                          std::string(name) + ".csv")
                .MakeIn(folder);
        }
        list = dir.Write("folders.txt", inputs[0] + "\n" + inputs[1] + "\n" + inputs[2] + "\n");
        out = dir.path() / "out";
        report = dir.path() / "report.jsonl";
        failed = dir.path() / "failed.txt";
    }
};

// True once no signal is pending for process `pid` or any of its threads any more: each signal
// sent has been taken by a handler (or has ended the process).
bool SignalsTaken(pid_t pid) {
    const fs::path process = "/proc/" + std::to_string(pid);
    const auto nonePending = [](const fs::path& status, const char* field) {
        std::istringstream text(ReadFile(status));
        for (std::string line; std::getline(text, line);) {
            if (line.rfind(field, 0) == 0) return std::stoull(line.substr(7), nullptr, 16) == 0;
        }
        return true; // gone
    };
    if (!nonePending(process / "status", "ShdPnd:")) return false;
    std::error_code error;
    for (fs::directory_iterator it(process / "task", error), end; !error && it != end;
         it.increment(error)) {
        if (!nonePending(it->path() / "status", "SigPnd:")) return false;
    }
    return true;
}

// Runs the batch with one worker, the command line's own code in a child that stops in the middle
// of the large component's document (when its writer reaches the entry without extension, which
// --keep-rejected writes all the same); there it is given `signals` in order, each taken before
// the next, and let go on. `earlier` (unless empty) is put in place as the large component's
// earlier document first; `caught` says whether the child stopped with the document open.
ChildResult RunAndSignal(const Catalog& catalog, const std::vector<int>& signals,
                         const std::string& earlier, bool& caught) {
    fs::remove_all(catalog.out);
    fs::create_directories(catalog.out);
    if (!earlier.empty()) {
        fs::create_directories(catalog.out / "big");
        std::ofstream(catalog.out / "big" / "TALVXML.xml") << earlier;
    }
    // The entry at which the child stops the large component's writer.
    catalog.dir.Write("catalog/big/part_zz");
    caught = false;
    ChildMoment moment;
    return RunCommandLineInChild(
        {"convert", "--batch", "--list", catalog.list.string(), catalog.out.string(), "-j", "1",
         "--progress", "none", "--keep-rejected", "--report", catalog.report.string(), "--failed",
         catalog.failed.string()},
        [&] {
            TraceLog::SetSink([&](std::string_view line) {
                if (line.rfind("ERROR no extension found in file ", 0) == 0) moment.Reached();
            });
        },
        [&](pid_t pid) {
            caught = moment.AwaitReached() && OpenFileSizeIn(pid, catalog.out / "big") >= 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (const int signal : signals) {
                kill(pid, signal);
                while (!SignalsTaken(pid) && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            moment.GoOn();
        });
}

// The report's rows, one a line.
std::vector<std::string> Rows(const fs::path& report) {
    std::vector<std::string> rows;
    std::istringstream in(ReadFile(report));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

std::string RowStart(const std::string& name, const std::string& input, const std::string& output,
                     const std::string& status) {
    return "{\"component\":\"" + name + "\",\"input\":\"" + input + "\",\"output\":" + output +
           ",\"status\":\"" + status + "\",";
}

} // namespace

TEST(BatchSignalTest, TheFirstSignalLetsTheRunningComponentFinishAndStartsNoOther) {
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& c :
         {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        Catalog catalog;
        bool caught = false;
        const ChildResult run = RunAndSignal(catalog, {c.signal}, "<earlier/>\n", caught);
        ASSERT_TRUE(caught) << "the large component ended before it could be stopped";
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
        EXPECT_NE(
            run.err.find(std::string("stopped by ") + c.name + ": converted 1 of 3 components"),
            std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("2 not started"), std::string::npos) << run.err;

        const std::vector<std::string> rows = Rows(catalog.report);
        ASSERT_EQ(rows.size(), 3U) << ReadFile(catalog.report);
        const std::string document = (catalog.out / "big" / "TALVXML.xml").string();
        EXPECT_EQ(rows[0].rfind(
                      RowStart("big", catalog.inputs[0], "\"" + document + "\"", "converted"), 0),
                  0U)
            << rows[0];
        EXPECT_EQ(rows[1].rfind(RowStart("small1", catalog.inputs[1], "null", "not-started"), 0),
                  0U)
            << rows[1];
        EXPECT_EQ(rows[2].rfind(RowStart("small2", catalog.inputs[2], "null", "not-started"), 0),
                  0U)
            << rows[2];
        EXPECT_EQ(ReadFile(catalog.failed), catalog.inputs[1] + "\n" + catalog.inputs[2] + "\n");
        EXPECT_TRUE(TemporaryFilesIn(catalog.out / "big").empty());
        EXPECT_NE(ReadFile(document), "<earlier/>\n"); // the new document is in place
        EXPECT_FALSE(fs::exists(catalog.out / "small1"));
    }
}

TEST(BatchSignalTest, ASecondSignalEndsAtOnceWithoutATemporaryFileAndWithTheEarlierDocument) {
    Catalog catalog;
    bool caught = false;
    const ChildResult run = RunAndSignal(catalog, {SIGINT, SIGTERM}, "<earlier/>\n", caught);
    ASSERT_TRUE(caught) << "the large component ended before it could be stopped";
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_NE(run.err.find("stopped at once by a second signal"), std::string::npos) << run.err;
    EXPECT_TRUE(TemporaryFilesIn(catalog.out / "big").empty());
    EXPECT_EQ(ReadFile(catalog.out / "big" / "TALVXML.xml"), "<earlier/>\n");

    const std::vector<std::string> rows = Rows(catalog.report);
    ASSERT_EQ(rows.size(), 3U) << ReadFile(catalog.report);
    EXPECT_EQ(rows[0].rfind(RowStart("big", catalog.inputs[0], "null", "failed") + "\"reason\":\"" +
                                talvxml::cli::kStoppedAtOnceReason + "\"",
                            0),
              0U)
        << rows[0];
    EXPECT_EQ(rows[1].rfind(RowStart("small1", catalog.inputs[1], "null", "not-started"), 0), 0U)
        << rows[1];
    EXPECT_EQ(rows[2].rfind(RowStart("small2", catalog.inputs[2], "null", "not-started"), 0), 0U)
        << rows[2];
    EXPECT_EQ(ReadFile(catalog.failed),
              catalog.inputs[0] + "\n" + catalog.inputs[1] + "\n" + catalog.inputs[2] + "\n");
}

// The same without an earlier document: the folder the batch made for the stopped component is
// taken away with its temporary document.
TEST(BatchSignalTest, ASecondSignalTakesAwayTheFolderTheBatchMadeForTheStoppedComponent) {
    Catalog catalog;
    bool caught = false;
    const ChildResult run = RunAndSignal(catalog, {SIGINT, SIGTERM}, "", caught);
    ASSERT_TRUE(caught) << "the large component ended before it could be stopped";
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_FALSE(fs::exists(catalog.out / "big"));
    EXPECT_TRUE(fs::exists(catalog.out));
}

// A second signal while a document is checked (--verify) leaves no folder of the checker's in
// TMPDIR (the checker converts the component a second time into a private folder there), as it
// leaves no temporary document. The command line's own code runs in a child that stops at the
// moment: when the checker's conversion opens a metadata file in its folder in TMPDIR.
TEST(BatchSignalTest, ASecondSignalDuringACheckLeavesNoPrivateFolder) {
    Catalog catalog;
    const TempDir scratch;
    ChildMoment moment;
    bool reached = false;
    const ChildResult run = talvxml::test::RunCommandLineInChild(
        {"convert", "--batch", "--list", catalog.list.string(), catalog.out.string(), "-j", "1",
         "--verify", "--progress", "none"},
        [&] {
            setenv("TMPDIR", scratch.str().c_str(), 1);
            // The first opening of a metadata file by the checker's own conversion.
            talvxml::faults::SetMetadataFaults([&](std::string_view) {
                if (talvxml::test::HoldsCheckerFolder(scratch.path())) moment.Reached();
                return talvxml::faults::MetadataFault{};
            });
        },
        [&](pid_t pid) {
            reached = moment.AwaitReached();
            kill(pid, SIGINT);
            kill(pid, SIGTERM);
        });
    ASSERT_TRUE(reached) << "the batch ended before its check: " << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_EQ(talvxml::test::EntriesOf(scratch.path()), std::vector<std::string>{});
    EXPECT_TRUE(TemporaryFilesIn(catalog.out / "big").empty());
}

// A reader of the report or the failed list that went away before the batch wrote to it (head
// -n 5, a closed pipe): the writes fail, the batch does not end by SIGPIPE in the middle of a
// wave; every component is converted, no temporary file is left, and the exit code is 1 with
// the reason. (For the failed list a component fails: a file stands where its output folder would
// go.)
TEST(BatchSignalTest, AReaderThatWentAwayFailsTheRecordsNotTheBatch) {
    for (const std::string option : {"--report", "--failed"}) {
        SCOPED_TRACE(option);
        Catalog catalog;
        const bool failedList = option == "--failed";
        if (failedList) catalog.dir.Write("out/small2", "not a folder");
        const ChildResult run =
            RunCli({"convert", "--batch", "--list", catalog.list.string(), catalog.out.string(),
                    "-j", "2", "-q", option, "/dev/stdout"},
                   [] {
                       int gone[2];
                       if (pipe(gone) != 0) _exit(99);
                       close(gone[0]);
                       dup2(gone[1], 1);
                       close(gone[1]);
                   });
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write '/dev/stdout': Broken pipe"), std::string::npos)
            << run.err;
        for (const char* name : {"big", "small1", "small2"}) {
            if (failedList && std::string(name) == "small2") continue;
            EXPECT_TRUE(fs::exists(catalog.out / name / "TALVXML.xml")) << name;
            EXPECT_TRUE(TemporaryFilesIn(catalog.out / name).empty()) << name;
        }
    }
}

// A stop while the list is still awaited (from a producer on standard input that sends nothing
// yet): the reading ends at once, nothing starts and nothing is written (neither the report nor
// the failed list is made), and the exit code is 128 + the signal.
TEST(BatchSignalTest, AStopWhileTheListIsReadStartsNothing) {
    Catalog catalog;
    int list[2];
    ASSERT_EQ(pipe(list), 0);
    const ChildResult run = RunCli(
        {"convert", "--batch", "--list", "-", catalog.out.string(), "--progress", "none",
         "--report", catalog.report.string(), "--failed", catalog.failed.string()},
        [&] {
            dup2(list[0], 0);
            close(list[0]);
            close(list[1]);
        },
        [&](pid_t pid) {
            close(list[0]);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!Catches(pid, SIGTERM) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            kill(pid, SIGTERM);
        });
    close(list[1]);
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    EXPECT_NE(run.err.find("stopped by SIGTERM before any component started: nothing was written"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(catalog.report));
    EXPECT_FALSE(fs::exists(catalog.failed));
    EXPECT_FALSE(fs::exists(catalog.out));
}

#endif
