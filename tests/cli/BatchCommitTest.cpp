// The batch's durable commit: each wave is flushed before any of it is renamed, and no component
// of a wave is reported converted before the next flush has made its renames last; the batch runs
// with the threads it can start (without a commit thread the workers commit), and with none it
// fails without writing anything.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "PlatformFaults.h"
#include "TestSupport.h"
#include "batch/BatchEngine.h"

namespace fs = std::filesystem;
using talvxml::cli::BatchComponent;
using talvxml::cli::BatchResults;
using talvxml::cli::BatchSettings;
using talvxml::cli::BatchSummary;
using talvxml::cli::CommitStep;
using talvxml::cli::ComponentStatus;
using talvxml::cli::ConvertBatch;
using talvxml::cli::PlanBatch;
using talvxml::cli::PlannedComponent;
using talvxml::test::Convert;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;
using talvxml::test::TemporaryFilesIn;

namespace {

// A catalog of `count` small components, each with a UniqueID of its own.
struct Catalog {
    TempDir root;
    std::vector<std::string> names;
    explicit Catalog(int count) {
        for (int i = 0; i < count; ++i) {
            const std::string name = "c" + std::to_string(100 + i);
            names.push_back(name);
            talvxml::test::ComponentFolder()
                .Assembly(name + ".product")
                .Metadata(talvxml::test::MetadataText({{"UniqueID", "vq://" + name}}),
                          name + ".csv")
                .MakeIn(root.path() / name);
        }
    }
    std::vector<PlannedComponent> Plan(const fs::path& out) const {
        std::vector<BatchComponent> components;
        for (const std::string& name : names)
            components.push_back({name, talvxml::test::Utf8(root.path() / name)});
        return PlanBatch(components, talvxml::test::Utf8(out));
    }
    // Every document is the single conversion's, and no temporary file is left.
    void ExpectConverted(const fs::path& out) const {
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            TempDir single;
            EXPECT_EQ(ReadFile(out / name / "TALVXML.xml"),
                      Convert(root.path() / name, single.path()).document);
            EXPECT_TRUE(TemporaryFilesIn(out / name).empty());
        }
    }
};

std::size_t CountOf(const BatchResults& results, ComponentStatus status) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < results.size(); ++i) n += results[i].status.load() == status;
    return n;
}

} // namespace

TEST(BatchCommitTest, AWaveIsFlushedBeforeItsRenamesAndReportedOnlyAfterTheNextFlush) {
    const Catalog catalog(60);
    TempDir out;
    const auto plan = catalog.Plan(out.path());
    BatchResults results(plan.size());
    std::mutex mutex;
    std::vector<std::string> problems;
    std::size_t settled = 0; // components reported so far
    std::size_t renamed = 0; // renamed in the wave before the last flush
    std::size_t flushes = 0;
    std::size_t renamedNow = 0; // renamed since the last flush
    CommitStep last = CommitStep::kRenamed;
    BatchSettings settings;
    settings.workers = 4;
    // The commit thread starts late, as on a loaded machine: the workers commit the first
    // waves themselves, and the thread takes over.
    std::atomic<int> starts{0};
    settings.threadFault = [&] {
        if (starts++ == 4) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    // Each flush: kFlushed, kSettled (the wave renamed before it), kRenamed for each of the next.
    settings.onCommitStep = [&](CommitStep step, std::size_t count) {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::size_t converted = CountOf(results, ComponentStatus::kConverted);
        const auto problem = [&](const std::string& what) {
            problems.push_back("flush " + std::to_string(flushes) + ": " + what);
        };
        switch (step) {
        case CommitStep::kFlushed:
            if (last == CommitStep::kFlushed) problem("two flushes without a settling");
            ++flushes;
            renamed = renamedNow;
            renamedNow = 0;
            break;
        case CommitStep::kSettled:
            if (last != CommitStep::kFlushed) problem("a wave settled before a flush");
            if (count != renamed) problem("not the wave renamed before the flush was settled");
            if (converted != settled + count) problem("its components were not all reported");
            settled += count;
            break;
        case CommitStep::kRenamed:
            if (last == CommitStep::kFlushed) problem("a rename before the last wave settled");
            renamedNow = count;
            break;
        case CommitStep::kRemoved: return; // no earlier documents here
        }
        if (step != CommitStep::kSettled && converted != settled) {
            problem("a component reported converted before its renames were flushed");
        }
        last = step;
    };
    const BatchSummary summary = ConvertBatch(plan, results, settings);
    EXPECT_EQ(problems, std::vector<std::string>{});
    EXPECT_EQ(summary.converted, plan.size());
    EXPECT_EQ(settled, plan.size());
    EXPECT_EQ(last, CommitStep::kSettled);
    EXPECT_EQ(renamedNow, 0U); // nothing renamed after the last flush
    EXPECT_GE(flushes, 2U);
    EXPECT_LE(flushes, plan.size() + 1);
    EXPECT_FALSE(summary.committedInline);
    catalog.ExpectConverted(out.path());
}

// Threads that cannot be started (EAGAIN, as under RLIMIT_NPROC): the k-th start fails. The
// workers start first, then the commit thread.
TEST(BatchCommitTest, TheBatchRunsWithTheThreadsItCanStartOrFailsWithNone) {
    const Catalog catalog(12);
    struct Case {
        int startsGranted;
        unsigned workers;
        bool committedInline;
    };
    for (const Case& c : {Case{0, 0, true}, Case{1, 1, true}, Case{2, 2, true}, Case{3, 3, true},
                          Case{4, 3, false}}) {
        SCOPED_TRACE(c.startsGranted);
        TempDir out;
        const auto plan = catalog.Plan(out.path() / "out");
        BatchResults results(plan.size());
        BatchSettings settings;
        settings.workers = 3;
        std::atomic<int> starts{0};
        settings.threadFault = [&] {
            if (starts++ >= c.startsGranted) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
        };
        const BatchSummary summary = ConvertBatch(plan, results, settings);
        EXPECT_EQ(summary.workers, c.workers);
        if (c.workers == 0) {
            EXPECT_NE(summary.threadProblem, "");
            EXPECT_EQ(summary.notStarted, plan.size());
            EXPECT_FALSE(fs::exists(out.path() / "out" / catalog.names[0]));
            continue;
        }
        EXPECT_EQ(summary.threadProblem.empty(), c.startsGranted > 3);
        EXPECT_EQ(summary.committedInline, c.committedInline);
        EXPECT_EQ(summary.converted, plan.size());
        catalog.ExpectConverted(out.path() / "out");
    }
}

// POSIX only: a user's limit on processes (RLIMIT_NPROC) and "nobody" have no Windows twin.
#if defined(TALVXML_CLI_PATH) && !defined(_WIN32)
// The command line as "nobody" under RLIMIT_NPROC 0: not one thread can be started. One line
// says so, the exit code is 1, the report has every component not started, and nothing is
// written (lowered after giving up root's rights, so that the program itself still starts).
TEST(BatchCommitTest, ACommandLineThatCanStartNoThreadFailsWithOneLineAndWritesNothing) {
    const Catalog catalog(3);
    TempDir out;
    talvxml::test::OpenToEveryone(out.path());
    talvxml::test::OpenToEveryone(catalog.root.path());
    const fs::path report = out.path() / "report.jsonl";
    const talvxml::test::ChildResult run = talvxml::test::RunCli(
        {"convert", "--batch", catalog.root.str(), (out.path() / "out").string(), "-j", "2",
         "--report", report.string()},
        [] {
            // In a sanitizer build: LeakSanitizer needs a thread of its own at the end, which
            // this limit forbids as well.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const rlimit none{0, 0};
            if (!talvxml::test::BecomeNobody() || setrlimit(RLIMIT_NPROC, &none) != 0) _exit(3);
        });
    ASSERT_NE(run.exitCode, 3) << "the child could not give up root's rights";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.rfind("talvxml: cannot start a worker thread (", 0), 0U) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    const std::string rows = ReadFile(report);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << rows;
    EXPECT_EQ(rows.find("\"status\":\"converted\""), std::string::npos) << rows;
    for (const std::string& name : catalog.names) {
        EXPECT_FALSE(fs::exists(out.path() / "out" / name)) << name;
    }
}
#endif

// A disk that fails the flushes of folders and file systems (EIO): each document is still flushed
// by itself before its rename, so each is converted, but with a warning that the rename may not
// last a crash, in the results as on the warning callback.
TEST(BatchCommitTest, ARenameWhoseFolderCannotBeFlushedIsConvertedWithAWarning) {
    const Catalog catalog(6);
    TempDir out;
    const auto plan = catalog.Plan(out.path());
    BatchResults results(plan.size());
    std::mutex mutex;
    std::size_t warned = 0;
    BatchSettings settings;
    settings.workers = 2;
    settings.onWarning = [&](std::size_t, const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (text.find("could not be flushed after the document was moved into place") !=
            std::string::npos) {
            ++warned;
        }
    };
    const BatchSummary summary = [&] {
        const talvxml::test::FolderFlushFaultGuard flushFails;
        return ConvertBatch(plan, results, settings);
    }();
    EXPECT_EQ(summary.converted, plan.size());
    EXPECT_EQ(warned, plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        ASSERT_EQ(results[i].warnings.size(), 1U) << plan[i].name;
        EXPECT_NE(results[i].warnings[0].find("Input/output error"), std::string::npos)
            << results[i].warnings[0];
    }
    catalog.ExpectConverted(out.path());
}
