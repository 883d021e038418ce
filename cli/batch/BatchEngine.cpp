// The batch engine: each component checked (--update), converted, its UniqueID compared with
// the others', and recorded once its document is in place, on the pool and the batch's commit.
#include "batch/BatchEngine.h"

#include <talvxml/Conversion.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "batch/UniqueIds.h"
#include "batch/UpToDate.h"
#include "batch/UpdateRule.h"
#include "conversion/ComponentConversion.h"
#include "platform/FileSystem.h"
#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

namespace {

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One batch under way.
class Engine {
public:
    Engine(const std::vector<PlannedComponent>& plan, BatchResults& results,
           const BatchSettings& settings);
    BatchSummary Run();

private:
    // --strict's first pass: the UniqueID of every component, skipped by --update or not.
    void Scan(std::size_t index);
    bool MaySkip(std::size_t index);
    // Makes the output folder of component `index` (in OUTROOT, which the batch made, at
    // settings_.outRoot when given); "" or why not. Records whether this batch made it.
    std::string MakeOutputFolder(std::size_t index);
    // Converts one component and hands its document to the commit, or records why not.
    void Process(std::size_t index);
    // The end of a component: its status (after `reason` and the rest are filled).
    void End(std::size_t index, ComponentStatus status);
    void Fail(std::size_t index, std::string reason);
    // In a catch block: the component, still running, fails with what was thrown (no memory
    // left); its document, if one was made, went with the exception.
    void Abandon(std::size_t index) noexcept;
    // Components `index` and `other` give the same UniqueID: both warn.
    void SameUniqueId(std::size_t index, std::size_t other);
    // Why a component fails under --strict when another gives its UniqueID.
    std::string StrictSameUniqueIdReason(std::size_t index) const;
    BatchProgress Progress() const;

    const std::vector<PlannedComponent>& plan_;
    BatchResults& results_;
    const BatchSettings& settings_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<std::size_t> done_{0};
    std::atomic<std::size_t> failed_{0};
    std::atomic<std::size_t> skipped_{0};
    UniqueIds uniqueIds_;
    BatchCommit commit_;
    // --strict: how many of the first pass's scans have ended.
    std::mutex scanMutex_;
    std::condition_variable scanned_;
    std::size_t scansEnded_ = 0; // guarded by scanMutex_
    // Something was thrown (no memory left): no further component starts.
    std::atomic<bool> halted_{false};
};

Engine::Engine(const std::vector<PlannedComponent>& plan, BatchResults& results,
               const BatchSettings& settings)
    : plan_(plan), results_(results), settings_(settings), commit_([this] {
          CommitSettings commit;
          commit.slots = settings_.pendingDocuments;
          commit.settled = [this](std::size_t index, bool committed, const std::string& reason) {
              if (committed) {
                  if (!reason.empty()) {
                      results_[index].warnings.push_back(reason);
                      if (settings_.onWarning) settings_.onWarning(index, reason);
                  }
                  End(index, ComponentStatus::kConverted);
              } else {
                  Fail(index, reason);
              }
          };
          commit.pendingChanged = settings_.documentPending;
          const unsigned number = settings_.workers;
          if (settings_.workerStarted) {
              commit.threadStarted = [this, number] { settings_.workerStarted(number); };
          }
          if (settings_.workerEnding) {
              commit.threadEnding = [this, number] { settings_.workerEnding(number); };
          }
          commit.onStep = settings_.onCommitStep;
          commit.threadFault = settings_.threadFault;
          return commit;
      }()) {}

BatchProgress Engine::Progress() const {
    BatchProgress p;
    p.total = plan_.size();
    p.done = done_.load();
    p.failed = failed_.load();
    p.skipped = skipped_.load();
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return p;
}

void Engine::End(std::size_t index, ComponentStatus status) {
    ComponentResult& result = results_[index];
    result.seconds = static_cast<double>(Now() - result.startedAt.load()) / 1e9;
    if (status == ComponentStatus::kFailed) failed_.fetch_add(1);
    if (status == ComponentStatus::kSkipped) skipped_.fetch_add(1);
    result.status.store(status, std::memory_order_release);
    done_.fetch_add(1);
}

void Engine::Fail(std::size_t index, std::string reason) {
    ComponentResult& result = results_[index];
    result.reason = std::move(reason);
    // Allocates nothing on POSIX, so a component that failed for want of memory takes its
    // folder away too; a folder another writer holds stays.
    if (result.madeFolder) RemoveUnusedEmptyFolder(plan_[index].outputFolder.c_str());
    End(index, ComponentStatus::kFailed);
}

void Engine::Abandon(std::size_t index) noexcept {
    if (results_[index].status.load() != ComponentStatus::kRunning) return;
    Fail(index, CaughtProblem());
}

void Engine::SameUniqueId(std::size_t index, std::size_t other) {
    results_[index].sameUniqueIdAs.store(other);
    std::size_t none = kNoComponent;
    const bool first = results_[other].sameUniqueIdAs.compare_exchange_strong(none, index);
    if (!settings_.onSameUniqueId) return;
    settings_.onSameUniqueId(index, other);
    if (first) settings_.onSameUniqueId(other, index);
}

std::string Engine::StrictSameUniqueIdReason(std::size_t index) const {
    const PlannedComponent& component = plan_[index];
    StringSink reason;
    PutSameUniqueIdWarning(reason, plan_[results_[index].sameUniqueIdAs.load()]);
    reason.Put("; --strict makes warnings failures: the document is not written");
    sys::FileStatus document;
    if (!sys::Status(component.document, document, false)) {
        reason.Put("; '" + component.document + "' is left as it was");
    }
    return reason.text;
}

// --strict's first pass. A component that --update will skip is scanned too: its document stays
// in OUTROOT beside those of this run, so its UniqueID must be known before any of them converts.
void Engine::Scan(std::size_t index) {
    const PlannedComponent& component = plan_[index];
    ConversionOptions options;
    options.scanOnly = true;
    const ConversionResult scan = ConvertFolder(component.input, component.outputFolder, options);
    if (!scan.ok()) return; // the conversion will say why
    const std::size_t other = uniqueIds_.Note(index, scan.uniqueId, kNoComponent);
    if (other != kNoComponent) SameUniqueId(index, other);
}

// --update: whether the component may be skipped (UpdateRule.h). A skipped component's UniqueID
// joins the batch's, so that a component converted now with the same one warns both; under
// --strict the first pass has noted every UniqueID already, and a twin is never skipped.
bool Engine::MaySkip(std::size_t index) {
    const PlannedComponent& component = plan_[index];
    // The times first: the scan costs a listing and the metadata.
    if (!DocumentIsUpToDate(component.input, component.document)) return false;
    const UpdateScan scan = ScanForUpdate(component, settings_.strict, settings_.keepRejected);
    if (!scan.scanned || scan.refuses) return false;
    const std::size_t other = uniqueIds_.Note(index, scan.uniqueId, kNoComponent);
    if (other != kNoComponent) SameUniqueId(index, other);
    const bool twin = results_[index].sameUniqueIdAs.load() != kNoComponent;
    return SkippedByUpdate(true, scan, settings_.strict, twin);
}

std::string Engine::MakeOutputFolder(std::size_t index) {
    const PlannedComponent& component = plan_[index];
    ComponentResult& result = results_[index];
    if (settings_.outRoot != nullptr) {
        // One mkdir in the open OUTROOT: a look-up first would take OUTROOT's lock once more
        // while other workers make their folders in it.
        std::string error;
        result.madeFolder = settings_.outRoot->MakeFolder(component.name, error);
        return error;
    }
    std::vector<std::string> made;
    const std::error_code error = sys::MakeFolders(component.outputFolder, &made);
    result.madeFolder = !made.empty(); // the last one made is the output folder itself
    return error ? error.message() : "";
}

void Engine::Process(std::size_t index) {
    const PlannedComponent& component = plan_[index];
    ComponentResult& result = results_[index];
    result.startedAt.store(Now());
    result.status.store(ComponentStatus::kRunning);
    if (settings_.update && MaySkip(index)) {
        // What a killed run left beside the document goes all the same.
        (void)RemoveStaleTemporaryDocuments(component.outputFolder.c_str());
        End(index, ComponentStatus::kSkipped);
        return;
    }
    if (const std::string problem = MakeOutputFolder(index); !problem.empty()) {
        Fail(index, "cannot create output folder '" + component.outputFolder + "': " + problem);
        return;
    }
    // What an earlier run that was killed between writing and renaming left (never what a live
    // writer's document waits under: TemporaryDocuments.h), and whether a document is there
    // that the commit replaces.
    const bool replacing =
        !result.madeFolder && RemoveStaleTemporaryDocuments(component.outputFolder.c_str());
    if (settings_.strict && result.sameUniqueIdAs.load() != kNoComponent) {
        Fail(index, StrictSameUniqueIdReason(index));
        return;
    }

    ComponentSettings conversion;
    conversion.keepRejected = settings_.keepRejected;
    conversion.strict = settings_.strict;
    conversion.deferCommit = true;
    conversion.verify = settings_.verify;
    ComponentOutcome outcome =
        ConvertComponent(component.input, component.outputFolder, conversion);
    result.warnings = std::move(outcome.warnings);
    if (settings_.onWarning) {
        for (const std::string& warning : result.warnings) settings_.onWarning(index, warning);
    }
    if (!outcome.converted) {
        Fail(index, FailureSentence(outcome));
        return;
    }
    // Under --strict the first pass has seen every UniqueID: one seen now for the first time
    // came with metadata changed since, and may still meet another.
    const std::size_t other = uniqueIds_.Note(index, outcome.uniqueId, kNoComponent);
    if (other != kNoComponent) SameUniqueId(index, other);
    if (settings_.strict && other != kNoComponent) {
        (void)outcome.pending.Discard();
        Fail(index, StrictSameUniqueIdReason(index));
        return;
    }
    if (outcome.pending.HoldsDocument()) {
        commit_.Add(index, std::move(outcome.pending), replacing);
    } else {
        End(index, ComponentStatus::kConverted);
    }
}

BatchSummary Engine::Run() {
    if (settings_.verify) PrepareChecker();
    const std::size_t count = plan_.size();
    // With --strict, tasks 0 to count - 1 scan and the rest convert; the pool hands out the
    // lowest first, and a conversion waits until every scan has ended.
    const std::size_t scans = settings_.strict ? count : 0;
    const auto stopped = [this] {
        return halted_.load() || (settings_.stop != nullptr && settings_.stop->load());
    };

    PoolSettings pool;
    pool.workers = settings_.workers;
    pool.stop = settings_.stop;
    pool.halted = &halted_;
    pool.tick = settings_.tick;
    pool.workerStarted = settings_.workerStarted;
    pool.workerEnding = settings_.workerEnding;
    pool.threadFault = settings_.threadFault;
    BatchSummary summary;
    std::string commitProblem;
    pool.onStarted = [&] {
        commitProblem = commit_.Start();
        summary.committedInline = !commitProblem.empty();
        if (settings_.onStarted) settings_.onStarted();
    };
    BatchProgress shown;
    if (settings_.onProgress) {
        pool.onTick = [&] {
            shown = Progress();
            settings_.onProgress(shown);
        };
    }

    const PoolStart started = RunPool(
        scans + count,
        [&](std::size_t task, unsigned worker) {
            if (task < scans) {
                std::exception_ptr thrown;
                try {
                    Scan(task);
                } catch (...) {
                    halted_.store(true); // the conversions waiting for the scans stop waiting
                    thrown = std::current_exception();
                }
                {
                    const std::lock_guard<std::mutex> lock(scanMutex_);
                    if (++scansEnded_ == scans) scanned_.notify_all();
                }
                if (thrown) std::rethrow_exception(thrown);
                return;
            }
            if (scans > 0) {
                std::unique_lock<std::mutex> lock(scanMutex_);
                while (scansEnded_ < scans && !stopped()) {
                    scanned_.wait_for(lock, std::chrono::milliseconds(10));
                }
                if (stopped()) return; // not started
            }
            const std::size_t index = task - scans;
            // What is thrown (no memory left) fails this component and then, from the pool,
            // halts the batch: no further component starts.
            std::exception_ptr thrown;
            try {
                results_[index].startedAt.store(Now());
                results_[index].status.store(ComponentStatus::kRunning);
                if (settings_.componentStarted) settings_.componentStarted(worker, index);
                Process(index);
            } catch (...) {
                Abandon(index);
                thrown = std::current_exception();
            }
            if (settings_.componentEnded) settings_.componentEnded(worker, index);
            if (thrown) std::rethrow_exception(thrown);
        },
        pool);
    commit_.Finish();
    if (settings_.onProgress && Progress().done != shown.done) settings_.onProgress(Progress());

    summary.total = count;
    summary.workers = started.workers;
    summary.threadProblem = started.problem.empty() ? commitProblem : started.problem;
    summary.halted = started.halted;
    for (std::size_t i = 0; i < count; ++i) {
        switch (results_[i].status.load(std::memory_order_acquire)) {
        case ComponentStatus::kConverted: ++summary.converted; break;
        case ComponentStatus::kFailed: ++summary.failed; break;
        case ComponentStatus::kSkipped: ++summary.skipped; break;
        default: ++summary.notStarted; break;
        }
    }
    summary.seconds = Progress().seconds;
    return summary;
}

} // namespace

void PutSameUniqueIdWarning(ByteSink& out, const PlannedComponent& other) {
    out.Put("its metadata gives the same UniqueID as component '");
    out.Put(other.name);
    out.Put("' ('");
    out.Put(other.input);
    out.Put("') of this batch, so the identifiers of the two documents collide");
}

std::vector<PlannedComponent> PlanBatch(const std::vector<BatchComponent>& components,
                                        const std::string& outRoot) {
    std::vector<PlannedComponent> plan;
    plan.reserve(components.size());
    // Joined with the system's separator, as the library joins a document's path.
    for (const BatchComponent& component : components) {
        std::string output = sys::JoinPath(outRoot, component.name);
        std::string document = sys::JoinPath(output, kDocumentName);
        plan.push_back({component.name, component.input, std::move(output), std::move(document)});
    }
    return plan;
}

BatchSummary ConvertBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                          const BatchSettings& settings) {
    Engine engine(plan, results, settings);
    return engine.Run();
}

} // namespace talvxml::cli
