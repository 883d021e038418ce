// The batch engine: every document is the one a single conversion gives whatever the number of
// workers, a failure is recorded and stops nothing else, --update skips what is up to date, and
// a stop request leaves the rest not started.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BatchEngine.h"
#include "TestSupport.h"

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
    root.Write(name + "/" + name + ".product");
    // Parts are numbered from 0, so 2 parts give part0.shape3d and part1.shape3d, and 0 parts give
    // none.
    for (int i = 0; i < parts; ++i) root.Write(name + "/part" + std::to_string(i) + ".shape3d");
    root.Write(name + "/readme.txt", "notes");
    // The name goes into both Name and UniqueID, so two components never share the same metadata:
    // for "pump" the first line is "Name";"Pump pump". The timestamp is a constant, so repeated
    // conversions read the same value.
    root.Write(name + "/" + name + ".csv", "\"Name\";\"Pump " + name + "\"\n\"UniqueID\";\"vq://" +
                                               name + "\"\n\"CreatedTimestamp\";\"1718000000\"\n");
}

// Keeps the order of `names`, which the tests rely on when they address plan and results by index.
// The folders are not checked here, so a name without a folder can be passed on purpose.
std::vector<BatchComponent> Components(const TempDir& root, const std::vector<std::string>& names) {
    std::vector<BatchComponent> components;
    for (const std::string& name : names) components.push_back({name, root.path() / name});
    return components;
}

// Copies the statuses out with load() into plain values, so that a whole run can be compared in
// one expectation. They come in the order of the results, not in the order in which workers
// finished; read them after the batch has returned.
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
    // The callback appends to `seen` without a lock, so it relies on progress calls not
    // overlapping, and `seen` must outlive the run. With a null `seen`, onProgress is left unset.
    if (seen != nullptr)
        settings.onProgress = [seen](const BatchProgress& p) { seen->push_back(p); };
    // Runs last, so a test can override what was set above as well as add hooks. The default, an
    // empty function, tests false and is not called.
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
    // The input stays as given, trailing slash included, while the output folder below is built
    // from the component's name.
    EXPECT_EQ(plan[0].input, "a/pump/");
    EXPECT_EQ(plan[0].outputFolder, "out/pump");
    EXPECT_EQ(plan[0].document, "out/pump/TALVXML.xml");
    EXPECT_EQ(plan[1].document, "out/valve/TALVXML.xml");
}

TEST(BatchConversionTest, EveryDocumentIsTheSingleConversionsWhateverTheNumberOfWorkers) {
    TempDir root;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve", "winch"};
    // Part counts run from 1 (axle) to 5 (winch), so the components differ in size as well as in
    // metadata.
    for (std::size_t i = 0; i < names.size(); ++i)
        MakeComponent(root, names[i], static_cast<int>(i + 1));

    // Separate output roots, so that a document written by one run cannot pass for the other's.
    TempDir one, four;
    const auto planOne = PlanBatch(Components(root, names), one.path());
    const auto planFour = PlanBatch(Components(root, names), four.path());
    BatchResults resultsOne(names.size()), resultsFour(names.size());
    std::vector<BatchProgress> seen;
    const BatchSummary a = RunBatch(planOne, resultsOne, 1);
    const BatchSummary b = RunBatch(planFour, resultsFour, 4, &seen);
    EXPECT_EQ(a.converted, names.size());
    EXPECT_EQ(b.converted, names.size());
    EXPECT_EQ(b.failed + b.skipped + b.notStarted, 0U);
    EXPECT_EQ(Statuses(resultsFour), std::vector<ComponentStatus>(names.size(), kConverted));
    // back() on an empty vector is undefined, so the test must stop here if no progress was
    // reported.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, names.size());
    EXPECT_EQ(seen.back().total, names.size());

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir single;
        const std::string expected = Convert(root.path() / name, single.path()).document;
        // Without this, an empty reference could equal an empty read below and the comparison
        // would prove nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFile(one.path() / name / "TALVXML.xml"), expected);
        EXPECT_EQ(ReadFile(four.path() / name / "TALVXML.xml"), expected);
    }
}

TEST(BatchConversionTest, AFailingComponentIsRecordedWithItsReasonAndTheOthersStillConvert) {
    TempDir root;
    for (const char* name : {"axle", "gearbox", "pump", "valve"}) MakeComponent(root, name, 2);
    TempDir out;
    // A regular file now holds the path out/gearbox, so the folder of that name cannot be created,
    // while the other components' paths stay free.
    out.Write("gearbox", "a file where the output folder would go");

    // "missing" as a list file may name it.
    const auto plan =
        PlanBatch(Components(root, {"axle", "gearbox", "pump", "valve", "missing"}), out.path());
    BatchResults results(plan.size());
    const BatchSummary summary = RunBatch(plan, results, 3);
    EXPECT_EQ(summary.total, 5U);
    EXPECT_EQ(summary.converted, 3U);
    EXPECT_EQ(summary.failed, 2U);
    // Three workers may finish in any order, but the statuses follow the plan: index 1 is gearbox,
    // index 4 is missing.
    EXPECT_EQ(Statuses(results),
              (std::vector<ComponentStatus>{kConverted, kFailed, kConverted, kConverted, kFailed}));
    EXPECT_NE(results[1].reason.find("cannot create output folder"), std::string::npos)
        << results[1].reason;
    // The library's reason, read on the worker that failed.
    EXPECT_NE(results[4].reason.find("cannot list folder '" + (root.path() / "missing").string() +
                                     "': No such file or directory (status -1)"),
              std::string::npos)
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
    const auto plan = PlanBatch(Components(root, {"axle", "gearbox", "pump"}), out.path());
    {
        BatchResults first(plan.size());
        // The documents must exist before their times are changed: last_write_time without an
        // error code throws on a missing file.
        ASSERT_EQ(RunBatch(plan, first, 2).converted, 3U);
    }
    // gearbox's documents is made older than its folder; the others stay newer.
    const auto old = fs::last_write_time(root.path() / "gearbox") - std::chrono::hours(1);
    fs::last_write_time(out.path() / "gearbox" / "TALVXML.xml", old);
    for (const char* name : {"axle", "pump"}) {
        const auto doc = out.path() / name / "TALVXML.xml";
        // A full hour ahead, so the outcome does not hang on how finely the file system records
        // times written moments apart.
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
    // Skipped components count as done: 2 skipped and 1 converted make 3.
    EXPECT_EQ(seen.back().done, 3U);
}

TEST(BatchConversionTest, AStopLetsTheRunningComponentEndAndStartsNoOther) {
    TempDir root;
    const std::vector<std::string> names = {"axle", "gearbox", "pump", "valve"};
    for (const std::string& name : names) MakeComponent(root, name, 1);
    TempDir out;
    const auto plan = PlanBatch(Components(root, names), out.path());
    BatchResults results(plan.size());
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::string> events; // what the hooks saw, in order
    // The hooks are called from the batch engine, possibly on a worker's thread, so the list is
    // appended to under the mutex.
    const auto note = [&](std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(what));
    };
    // One worker makes the order of events definite. The hooks capture this test's locals by
    // reference, which holds because they are used during this call, while those locals are alive.
    const BatchSummary summary = RunBatch(plan, results, 1, nullptr, [&](BatchSettings& s) {
        s.stop = &stop;
        s.workerStarted = [&](unsigned w) { note("worker " + std::to_string(w)); };
        s.workerEnding = [&](unsigned w) { note("ending " + std::to_string(w)); };
        s.componentStarted = [&](unsigned, std::size_t i) {
            note("start " + plan[i].name);
            // Index 1 is gearbox. The flag is raised after its start was noted, so it must still
            // end as converted, while pump and valve at indexes 2 and 3 must never start.
            if (i == 1) stop = true; // as a signal would, while gearbox runs
        };
        s.componentEnded = [&](unsigned, std::size_t i) { note("end " + plan[i].name); };
    });
    EXPECT_EQ(Statuses(results),
              (std::vector<ComponentStatus>{kConverted, kConverted, kNotStarted, kNotStarted}));
    EXPECT_EQ(summary.notStarted, 2U);
    // The worker's ending hook is expected after a stop too, and after the end of the component
    // that was running.
    EXPECT_EQ(events, (std::vector<std::string>{"worker 0", "start axle", "end axle",
                                                "start gearbox", "end gearbox", "ending 0"}));
    // A component that was not started leaves no output folder behind, not even an empty one.
    EXPECT_FALSE(fs::exists(out.path() / "pump"));
}

TEST(BatchConversionTest, AnEmptyBatchEndsAtOnce) {
    TempDir out;
    std::vector<BatchProgress> seen;
    BatchResults results(0);
    const BatchSummary summary = RunBatch({}, results, 4, &seen);
    EXPECT_EQ(summary.total, 0U);
    EXPECT_EQ(summary.converted, 0U);
    // Even with no components and four workers allowed, exactly one progress report is expected,
    // with nothing done. The assertion also guards the index below.
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].done, 0U);
}
