// The batch engine: every document is the one a single conversion gives whatever the number of
// workers, a failure is recorded and stops nothing else, --update skips what is up to date, a
// stop request leaves the rest not started, rejected documents and warnings are those of
// convert, two components of one UniqueID both warn, and what a killed run left is cleaned.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <talvxml/TraceLog.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ComponentFolder.h"
#include "FaultSupport.h"
#include "TestSupport.h"
#include "batch/BatchEngine.h"
#include "batch/UpToDate.h"

namespace fs = std::filesystem;
using talvxml::cli::BatchComponent;
using talvxml::cli::BatchProgress;
using talvxml::cli::BatchResults;
using talvxml::cli::BatchSettings;
using talvxml::cli::BatchSummary;
using talvxml::cli::ComponentStatus;
using talvxml::cli::ConvertBatch;
using talvxml::cli::PlanBatch;
using talvxml::cli::PlannedComponent;
using talvxml::test::Convert;
using talvxml::test::ReadFile;
using talvxml::test::TempDir;

namespace {

// A small component in root/name: an assembly, `parts` part files, a metadata file and a note.
void MakeComponent(const TempDir& root, const std::string& name, int parts) {
    talvxml::test::ComponentFolder()
        .Assembly(name + ".product")
        .NumberedParts(parts, "part")
        .Metadata(talvxml::test::MetadataText({{"Name", "Pump " + name},
                                               {"UniqueID", "vq://" + name},
                                               {"CreatedTimestamp", "1718000000"}}),
                  name + ".csv")
        .With("readme.txt", "notes")
        .MakeIn(root.path() / name);
}

std::vector<BatchComponent> Components(const TempDir& root, const std::vector<std::string>& names) {
    std::vector<BatchComponent> components;
    for (const std::string& name : names)
        components.push_back({name, talvxml::test::Utf8(root.path() / name)});
    return components;
}

std::vector<ComponentStatus> Statuses(const BatchResults& results) {
    std::vector<ComponentStatus> statuses;
    for (std::size_t i = 0; i < results.size(); ++i) statuses.push_back(results[i].status.load());
    return statuses;
}

// Runs a batch of `plan` with `workers`; `adjust` may change the settings first.
BatchSummary RunBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                      unsigned workers, std::vector<BatchProgress>* seen = nullptr,
                      const std::function<void(BatchSettings&)>& adjust = nullptr) {
    BatchSettings settings;
    settings.workers = workers;
    settings.tick = std::chrono::milliseconds(1);
    if (seen != nullptr)
        settings.onProgress = [seen](const BatchProgress& p) { seen->push_back(p); };
    if (adjust) adjust(settings);
    return ConvertBatch(plan, results, settings);
}

constexpr auto kConverted = ComponentStatus::kConverted;
constexpr auto kFailed = ComponentStatus::kFailed;
constexpr auto kSkipped = ComponentStatus::kSkipped;
constexpr auto kNotStarted = ComponentStatus::kNotStarted;

} // namespace

TEST(BatchConversionTest, PlansEachDocumentUnderOutRootByTheComponentsName) {
    const std::vector<PlannedComponent> plan =
        PlanBatch({{"pump", "a/pump/"}, {"valve", "/b/valve"}}, "out");
    ASSERT_EQ(plan.size(), 2U);
    EXPECT_EQ(plan[0].input, "a/pump/");
    // Joined with the system's separator, as the library joins a document's path.
    using talvxml::test::Joined;
    EXPECT_EQ(plan[0].outputFolder, Joined("out", "pump"));
    EXPECT_EQ(plan[0].document, Joined(Joined("out", "pump"), "TALVXML.xml"));
    EXPECT_EQ(plan[1].document, Joined(Joined("out", "valve"), "TALVXML.xml"));
    // A folder that ends in a separator gets none more.
    EXPECT_EQ(PlanBatch({{"pump", "a/pump"}}, "out/")[0].outputFolder, "out/pump");
}

TEST(BatchConversionTest, EveryDocumentIsTheSingleConversionsWhateverTheNumberOfWorkers) {
    TempDir root;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve", "winch"};
    for (std::size_t i = 0; i < names.size(); ++i)
        MakeComponent(root, names[i], static_cast<int>(i + 1));

    TempDir one, four;
    const auto planOne = PlanBatch(Components(root, names), one.str());
    const auto planFour = PlanBatch(Components(root, names), four.str());
    BatchResults resultsOne(names.size()), resultsFour(names.size());
    std::vector<BatchProgress> seen;
    const BatchSummary a = RunBatch(planOne, resultsOne, 1);
    const BatchSummary b = RunBatch(planFour, resultsFour, 4, &seen);
    EXPECT_EQ(a.converted, names.size());
    EXPECT_EQ(b.converted, names.size());
    EXPECT_EQ(b.failed + b.skipped + b.notStarted, 0U);
    EXPECT_EQ(Statuses(resultsFour), std::vector<ComponentStatus>(names.size(), kConverted));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, names.size());
    EXPECT_EQ(seen.back().total, names.size());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir single;
        const std::string expected = Convert(root.path() / name, single.path()).document;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFile(one.path() / name / "TALVXML.xml"), expected);
        EXPECT_EQ(ReadFile(four.path() / name / "TALVXML.xml"), expected);
    }
}

TEST(BatchConversionTest, AFailingComponentIsRecordedWithItsReasonAndTheOthersStillConvert) {
    TempDir root;
    for (const char* name : {"axle", "gearbox", "pump", "valve"}) MakeComponent(root, name, 2);
    TempDir out;
    out.Write("gearbox", "a file where the output folder would go");

    // "missing" as a list file may name it.
    const auto plan =
        PlanBatch(Components(root, {"axle", "gearbox", "pump", "valve", "missing"}), out.str());
    BatchResults results(plan.size());
    const BatchSummary summary = RunBatch(plan, results, 3);
    EXPECT_EQ(summary.total, 5U);
    EXPECT_EQ(summary.converted, 3U);
    EXPECT_EQ(summary.failed, 2U);
    EXPECT_EQ(Statuses(results),
              (std::vector<ComponentStatus>{kConverted, kFailed, kConverted, kConverted, kFailed}));
    EXPECT_NE(results[1].reason.find("cannot create output folder"), std::string::npos)
        << results[1].reason;
    // The library's reason, read on the worker that failed, without its status number.
    EXPECT_EQ(results[4].reason, "cannot list folder '" + (root.path() / "missing").string() +
                                     "': No such file or directory")
        << results[4].reason;
    for (const char* name : {"axle", "pump", "valve"}) {
        EXPECT_TRUE(fs::is_regular_file(out.path() / name / "TALVXML.xml")) << name;
    }
    EXPECT_TRUE(results[0].reason.empty());
    EXPECT_GT(results[0].seconds, 0.0);
}

TEST(BatchConversionTest, UpdateSkipsTheComponentsWhoseDocumentIsUpToDate) {
    TempDir root;
    for (const char* name : {"axle", "gearbox", "pump"}) MakeComponent(root, name, 1);
    TempDir out;
    const auto plan = PlanBatch(Components(root, {"axle", "gearbox", "pump"}), out.str());
    {
        BatchResults first(plan.size());
        ASSERT_EQ(RunBatch(plan, first, 2).converted, 3U);
    }
    // gearbox's documents is made older than its folder; the others stay newer.
    const auto old = fs::last_write_time(root.path() / "gearbox") - std::chrono::hours(1);
    fs::last_write_time(out.path() / "gearbox" / "TALVXML.xml", old);
    for (const char* name : {"axle", "pump"}) {
        const auto doc = out.path() / name / "TALVXML.xml";
        fs::last_write_time(doc, fs::last_write_time(doc) + std::chrono::hours(1));
    }

    BatchResults results(plan.size());
    std::vector<BatchProgress> seen;
    const BatchSummary summary =
        RunBatch(plan, results, 2, &seen, [](BatchSettings& s) { s.update = true; });
    EXPECT_EQ(Statuses(results), (std::vector<ComponentStatus>{kSkipped, kConverted, kSkipped}));
    EXPECT_EQ(summary.skipped, 2U);
    EXPECT_EQ(summary.converted, 1U);
    EXPECT_EQ(seen.back().skipped, 2U);
    EXPECT_EQ(seen.back().done, 3U);
}

TEST(BatchConversionTest, AStopLetsTheRunningComponentEndAndStartsNoOther) {
    TempDir root;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve"};
    for (const std::string& name : names) MakeComponent(root, name, 1);
    TempDir out;
    const auto plan = PlanBatch(Components(root, names), out.str());
    BatchResults results(plan.size());
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> events; // what the hooks saw on the worker, in order
    std::vector<std::string> commit; // and on the commit thread (number 1)
    const auto note = [&](std::string what, bool onWorker = true) {
        std::lock_guard<std::mutex> lock(mutex);
        (onWorker ? events : commit).push_back(std::move(what));
    };
    const BatchSummary summary = RunBatch(plan, results, 1, nullptr, [&](BatchSettings& s) {
        s.stop = &stop;
        s.workerStarted = [&](unsigned w) { note("worker " + std::to_string(w), w == 0); };
        s.workerEnding = [&](unsigned w) { note("ending " + std::to_string(w), w == 0); };
        s.componentStarted = [&](unsigned, std::size_t i) {
            note("start " + plan[i].name);
            if (i == 1) stop = true; // as a signal would, while gearbox runs
        };
        s.componentEnded = [&](unsigned, std::size_t i) { note("end " + plan[i].name); };
    });
    EXPECT_EQ(Statuses(results),
              (std::vector<ComponentStatus>{kConverted, kConverted, kNotStarted, kNotStarted}));
    EXPECT_EQ(summary.notStarted, 2U);
    EXPECT_EQ(events, (std::vector<std::string>{"worker 0", "start axle", "end axle",
                                                "start gearbox", "end gearbox", "ending 0"}));
    EXPECT_EQ(commit, (std::vector<std::string>{"worker 1", "ending 1"}));
    EXPECT_FALSE(fs::exists(out.path() / "pump"));
}

TEST(BatchConversionTest, AnEmptyBatchEndsAtOnce) {
    TempDir out;
    std::vector<BatchProgress> seen;
    BatchResults results(0);
    const BatchSummary summary = RunBatch({}, results, 4, &seen);
    EXPECT_EQ(summary.total, 0U);
    EXPECT_EQ(summary.converted, 0U);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].done, 0U);
}

// What an importer would reject fails its component and leaves its earlier document, unless
// --keep-rejected; warnings are recorded, and fail under --strict; a folder the batch made for a
// component that failed is taken away again.
TEST(BatchConversionTest, RejectedDocumentsAndWarningsAsConvertHasThem) {
    const std::string noExtension = "structure file 'README' has no extension";
    const std::string noUniqueId = "the metadata gives no UniqueID";
    struct Case {
        const char* label;
        std::function<void(const TempDir& root)> damage; // to component "pump"
        bool keepRejected, strict, earlier;
        ComponentStatus status;
        std::string reason;  // a part of it
        std::string warning; // a part of the only warning, or "" for none
    };
    const auto readme = [](const TempDir& root) { root.Write("pump/README", "no extension"); };
    const auto anonymous = [](const TempDir& root) {
        root.Write("pump/pump.csv", "\"Name\";\"Pump without identifier\"\n");
    };
    const auto empty = [](const TempDir& root) {
        std::filesystem::remove_all(root.path() / "pump");
        root.Write("pump/notes.txt", "only a note");
    };
    const Case cases[] = {
        {"a cause", readme, false, false, true, kFailed,
         noExtension + ", so the FileRef written for it names no File element; the document of '",
         ""},
        {"a cause, no earlier document", readme, false, false, false, kFailed,
         "(--keep-rejected writes it anyway)", ""},
        {"a cause, kept", readme, true, false, true, kConverted, "", noExtension},
        {"no structure file", empty, false, false, false, kFailed, "rootRefs names no Product", ""},
        {"a warning", anonymous, false, false, true, kConverted, "", noUniqueId},
        {"a warning, strict", anonymous, false, true, true, kFailed,
         noUniqueId + ", so the document's identifiers begin with \"_\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir root, out;
        MakeComponent(root, "axle", 1);
        MakeComponent(root, "pump", 2);
        c.damage(root);
        const std::string earlier = "<earlier/>\n";
        if (c.earlier) out.Write("pump/TALVXML.xml", earlier);
        const auto plan = PlanBatch(Components(root, {"axle", "pump"}), out.str());
        BatchResults results(plan.size());
        std::vector<std::string> warned;
        RunBatch(plan, results, 2, nullptr, [&](BatchSettings& s) {
            s.keepRejected = c.keepRejected;
            s.strict = c.strict;
            s.onWarning = [&](std::size_t i, const std::string& text) {
                if (i == 1) warned.push_back(text);
            };
        });
        EXPECT_EQ(Statuses(results), (std::vector<ComponentStatus>{kConverted, c.status}));
        EXPECT_NE(results[1].reason.find(c.reason), std::string::npos) << results[1].reason;
        const std::string document = ReadFile(out.path() / "pump" / "TALVXML.xml");
        if (c.status == kFailed) {
            if (c.earlier) {
                EXPECT_NE(results[1].reason.find("' is left as it was"), std::string::npos);
                EXPECT_EQ(document, earlier);
            } else {
                EXPECT_FALSE(fs::exists(out.path() / "pump")) << "the folder made for it stays";
            }
        } else {
            TempDir single;
            EXPECT_EQ(document, Convert(root.path() / "pump", single.path()).document);
            ASSERT_EQ(results[1].warnings.size(), 1U);
            EXPECT_NE(results[1].warnings[0].find(c.warning), std::string::npos);
        }
        EXPECT_EQ(warned, results[1].warnings);
    }
}

// Two components of one UniqueID: both documents are written and both warn, each naming the
// other; under --strict neither is written, whichever order they come in.
TEST(BatchConversionTest, TwoComponentsOfOneUniqueIdBothWarnOrUnderStrictBothFail) {
    TempDir root;
    for (const char* name : {"axle", "gearbox", "pump", "valve"}) MakeComponent(root, name, 1);
    root.Write("valve/valve.csv", "\"UniqueID\";\"vq://gearbox\"\n");
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        TempDir out;
        out.Write("valve/TALVXML.xml", "<earlier/>\n");
        const auto plan =
            PlanBatch(Components(root, {"axle", "gearbox", "pump", "valve"}), out.str());
        BatchResults results(plan.size());
        std::mutex mutex;
        std::set<std::pair<std::size_t, std::size_t>> pairs;
        const BatchSummary summary = RunBatch(plan, results, 3, nullptr, [&](BatchSettings& s) {
            s.strict = strict;
            s.onSameUniqueId = [&](std::size_t i, std::size_t other) {
                const std::lock_guard<std::mutex> lock(mutex);
                pairs.insert({i, other});
            };
        });
        EXPECT_EQ(pairs, (std::set<std::pair<std::size_t, std::size_t>>{{1, 3}, {3, 1}}));
        EXPECT_EQ(results[1].sameUniqueIdAs.load(), 3U);
        EXPECT_EQ(results[3].sameUniqueIdAs.load(), 1U);
        EXPECT_EQ(results[0].sameUniqueIdAs.load(), talvxml::cli::kNoComponent);
        if (!strict) {
            EXPECT_EQ(summary.converted, 4U);
            EXPECT_NE(ReadFile(out.path() / "valve" / "TALVXML.xml"), "<earlier/>\n");
            continue;
        }
        EXPECT_EQ(Statuses(results),
                  (std::vector<ComponentStatus>{kConverted, kFailed, kConverted, kFailed}));
        EXPECT_NE(results[1].reason.find("same UniqueID as component 'valve' ('" + plan[3].input +
                                         "') of this batch"),
                  std::string::npos)
            << results[1].reason;
        EXPECT_NE(results[3].reason.find("--strict makes warnings failures"), std::string::npos);
        EXPECT_NE(results[3].reason.find("' is left as it was"), std::string::npos);
        EXPECT_EQ(ReadFile(out.path() / "valve" / "TALVXML.xml"), "<earlier/>\n");
        EXPECT_FALSE(fs::exists(out.path() / "gearbox"));
    }
}

// A run killed between writing its documents and renaming them left their temporary files:
// the next run into the folder removes them, and nothing else.
TEST(BatchConversionTest, TheTemporaryDocumentsOfAnEarlierKilledRunAreRemoved) {
    TempDir root, out;
    MakeComponent(root, "pump", 1);
    const std::string stale =
        out.Write("pump/" + talvxml::test::TemporaryName(7), "<half").string();
    const std::string other = out.Write("pump/notes.tmp", "the user's").string();
    const auto plan = PlanBatch(Components(root, {"pump"}), out.str());
    BatchResults results(plan.size());
    EXPECT_EQ(RunBatch(plan, results, 1).converted, 1U);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(talvxml::test::TemporaryFilesIn(out.path() / "pump").empty());
}

// A file of the folder written while its component is converted (after the listing, before the
// document is complete): the document must be older than it, so that --update converts it again.
class ChangedWhileConvertedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ChangedWhileConvertedTest, TheDocumentIsOlderThanTheChange) {
    TempDir root, out;
    MakeComponent(root, "pump", 1);
    const fs::path changed = root.path() / "pump" / GetParam();
    const auto plan = PlanBatch(Components(root, {"pump"}), out.str());
    BatchResults results(plan.size());
    // The conversion names its document once the folder is listed and its metadata read; the
    // document is then written a few ticks of the file system's clock after the change.
    TraceLog::SetSink([&](std::string_view line) {
        if (line.rfind("outputFile", 0) != 0) return;
        std::ofstream(changed, std::ios::app) << "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    const BatchSummary summary = RunBatch(plan, results, 1);
    TraceLog::SetSink(nullptr);
    ASSERT_EQ(summary.converted, 1U);
    EXPECT_FALSE(talvxml::cli::DocumentIsUpToDate(plan[0].input, plan[0].document));

    BatchResults again(plan.size());
    RunBatch(plan, again, 1, nullptr, [](BatchSettings& s) { s.update = true; });
    EXPECT_EQ(Statuses(again), (std::vector<ComponentStatus>{kConverted}));
}

INSTANTIATE_TEST_SUITE_P(EachKindOfFile, ChangedWhileConvertedTest,
                         ::testing::Values("readme.txt", "pump.csv", "part0.shape3d"));

// No memory left outside a conversion: in a worker's start, before a component, in the main
// thread's tick, in a thread's start, in a wave of the commit. The batch never throws: the
// component concerned fails with "no memory left", no further one starts (the thread start
// only means fewer workers), what waited for its commit is in place or removed, and no
// component is left running.
struct MemoryCase {
    const char* what; // where the fault is
    unsigned workers;
    // Puts the fault in; `calls` counts the calls of the seam.
    using Arm = std::function<void(BatchSettings&, std::shared_ptr<std::atomic<int>> calls)>;
    Arm arm;
    std::vector<ComponentStatus> statuses; // empty: each converted or failed for want of memory
    bool halts;                            // no further component starts
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.what;
}

// No memory left at the first `step` of the commit's waves.
MemoryCase::Arm FailAtFirstCommitStep(talvxml::cli::CommitStep failing) {
    return [failing](BatchSettings& s, std::shared_ptr<std::atomic<int>> calls) {
        s.onCommitStep = [failing, calls](talvxml::cli::CommitStep step, std::size_t) {
            if (step == failing && calls->fetch_add(1) == 0) throw std::bad_alloc();
        };
    };
}

class NoMemoryLeftTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(NoMemoryLeftTest, TheBatchEndsWithEveryComponentSettled) {
    const MemoryCase& c = GetParam();
    TempDir root, out;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve"};
    for (const std::string& name : names) MakeComponent(root, name, 1);
    const auto plan = PlanBatch(Components(root, names), out.str());
    BatchResults results(plan.size());
    const auto calls = std::make_shared<std::atomic<int>>(0);
    BatchSummary summary;
    ASSERT_NO_THROW(summary = RunBatch(plan, results, c.workers, nullptr,
                                       [&](BatchSettings& s) { c.arm(s, calls); }));
    if (!c.statuses.empty()) {
        EXPECT_EQ(Statuses(results), c.statuses);
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(plan[i].name);
        const ComponentStatus status = results[i].status.load();
        EXPECT_NE(status, ComponentStatus::kRunning);
        if (status == kFailed) {
            EXPECT_EQ(results[i].reason, "no memory left");
            EXPECT_FALSE(fs::exists(plan[i].document));
        }
        if (status == kConverted) {
            EXPECT_TRUE(fs::exists(plan[i].document));
        }
        EXPECT_TRUE(talvxml::test::TemporaryFilesIn(plan[i].outputFolder).empty());
    }
    EXPECT_EQ(summary.halted, c.halts ? "no memory left" : "");
}

INSTANTIATE_TEST_SUITE_P(
    EachPlace, NoMemoryLeftTest,
    ::testing::Values(MemoryCase{"BeforeAComponent",
                                 1,
                                 [](BatchSettings& s, auto) {
                                     s.componentStarted = [](unsigned, std::size_t index) {
                                         if (index == 1) throw std::bad_alloc();
                                     };
                                 },
                                 {kConverted, kFailed, kNotStarted, kNotStarted},
                                 true},
                      MemoryCase{"AWorkersStart",
                                 1,
                                 [](BatchSettings& s, auto) {
                                     s.workerStarted = [](unsigned worker) {
                                         if (worker == 0) throw std::bad_alloc();
                                     };
                                 },
                                 {kNotStarted, kNotStarted, kNotStarted, kNotStarted},
                                 true},
                      MemoryCase{"TheMainThreadsTick",
                                 2,
                                 [](BatchSettings& s, auto calls) {
                                     s.onProgress = [calls](const BatchProgress&) {
                                         if (calls->fetch_add(1) == 0) throw std::bad_alloc();
                                     };
                                 },
                                 {},
                                 true},
                      MemoryCase{"TheSecondThreadsStartOneWorkerFewer",
                                 2,
                                 [](BatchSettings& s, auto calls) {
                                     s.threadFault = [calls] {
                                         if (calls->fetch_add(1) == 1) throw std::bad_alloc();
                                     };
                                 },
                                 {kConverted, kConverted, kConverted, kConverted},
                                 false},
                      MemoryCase{"ACommitWaveBeforeItsRenames",
                                 1,
                                 FailAtFirstCommitStep(talvxml::cli::CommitStep::kFlushed),
                                 {},
                                 false},
                      MemoryCase{"ACommitWaveAfterItsFirstRename",
                                 1,
                                 FailAtFirstCommitStep(talvxml::cli::CommitStep::kRenamed),
                                 {},
                                 false}),
    [](const ::testing::TestParamInfo<MemoryCase>& row) { return std::string(row.param.what); });

#ifndef _WIN32
// What waits for its commit in a component's folder is removed as a killed run's only while no
// other writer holds that folder (a deferred commit of ConvertFolder in another process, as a
// `convert --verify` or another batch has): a live writer's waiting document stays, and so does
// anything that looks like a killed run's while the folder is held. Alone, the killed run's goes.
TEST(BatchConversionTest, TheTemporaryDocumentsOfALiveWriterStay) {
    for (const bool otherLive : {true, false}) {
        SCOPED_TRACE(otherLive ? "another writer waits" : "alone");
        TempDir root, out;
        MakeComponent(root, "pump", 1);
        const std::string stale =
            out.Write("pump/" + talvxml::test::TemporaryName(3), "<a killed run's").string();
        int ready[2] = {-1, -1};
        int release[2] = {-1, -1};
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t other = -1;
        std::string waiting;
        if (otherLive) {
            other = fork();
            ASSERT_GE(other, 0);
            if (other == 0) {
                close(release[1]);
                talvxml::ConversionOptions deferred;
                deferred.deferCommit = true;
                talvxml::ConversionResult result = talvxml::ConvertFolder(
                    (root.path() / "pump").string(), (out.path() / "pump").string(), deferred);
                const std::string path = result.pending.TemporaryPath() + "\n";
                (void)!write(ready[1], path.data(), path.size());
                char byte = 0;
                (void)!read(release[0], &byte, 1); // until the test closes its end
                _exit(result.pending.Discard() == 0 ? 0 : 1);
            }
            char path[4096] = {};
            ASSERT_GT(read(ready[0], path, sizeof path - 1), 0);
            waiting = std::string(path, std::strlen(path) - 1);
            ASSERT_TRUE(fs::exists(waiting)) << waiting;
        }
        close(release[0]);
        const auto plan = PlanBatch(Components(root, {"pump"}), out.str());
        BatchResults results(plan.size());
        EXPECT_EQ(RunBatch(plan, results, 1, nullptr).converted, 1U);
        EXPECT_EQ(fs::exists(stale), otherLive);
        if (otherLive) {
            EXPECT_TRUE(fs::exists(waiting)) << "the live writer's document went";
        }
        close(release[1]);
        close(ready[0]);
        close(ready[1]);
        if (otherLive) {
            int status = 0;
            ASSERT_EQ(waitpid(other, &status, 0), other);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
}
#endif
