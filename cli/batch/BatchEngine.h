// The batch engine: converts the components of a catalog on a pool of workers and records what
// became of each. It prints nothing and knows no exit codes: the caller learns everything from
// the results and the callbacks.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchCommit.h"
#include "batch/CatalogListing.h"
#include "output/ByteSink.h"
#include "system/OpenFolder.h"
#include "system/WorkerPool.h"

namespace talvxml::cli {

// A component with the paths of its output.
struct PlannedComponent {
    std::string name;         // its folder's name under OUTROOT
    std::string input;        // its folder
    std::string outputFolder; // OUTROOT/<name>
    std::string document;     // OUTROOT/<name>/TALVXML.xml
};

// The components of `components` with their output under `outRoot`.
std::vector<PlannedComponent> PlanBatch(const std::vector<BatchComponent>& components,
                                        const std::string& outRoot);

enum class ComponentStatus : std::uint8_t {
    kNotStarted,
    kRunning,   // being converted, or its document waits for its commit
    kConverted, // its document is in place for good
    kFailed,    // `reason` says why; an earlier document stays as it was
    kSkipped,   // --update: its document was up to date (UpdateRule.h)
};

// True for the statuses a component ends in.
inline bool IsFinal(ComponentStatus status) {
    return status == ComponentStatus::kConverted || status == ComponentStatus::kFailed ||
           status == ComponentStatus::kSkipped;
}

// No component (for ComponentResult::sameUniqueIdAs).
inline constexpr std::size_t kNoComponent = SIZE_MAX;

// The warning of a component whose metadata gives the same UniqueID as `other`'s, as text:
// "its metadata gives the same UniqueID as component 'valve' ('cat/valve') of this batch, so the
// identifiers of the two documents collide". Allocates nothing.
void PutSameUniqueIdWarning(ByteSink& out, const PlannedComponent& other);

// What became of one component. `reason`, `warnings` and `seconds` are filled before a final
// status is stored (release), so a reader that sees a final status (acquire) may read them.
struct ComponentResult {
    std::atomic<ComponentStatus> status{ComponentStatus::kNotStarted};
    std::atomic<std::int64_t> startedAt{0}; // steady clock, nanoseconds, once running
    std::string reason;
    std::vector<std::string> warnings; // what the scan warned of, as talvxml convert does
    // Another component of the batch whose metadata gives the same UniqueID (a warning of
    // both), or kNoComponent. Set at any time until the batch ends.
    std::atomic<std::size_t> sameUniqueIdAs{kNoComponent};
    bool madeFolder = false; // its output folder was made by this batch
    double seconds = 0;      // from its start until its document was in place, or it failed
};

// The results of a batch, one a component in the plan's order; they never move.
class BatchResults {
public:
    explicit BatchResults(std::size_t count)
        : results_(std::make_unique<ComponentResult[]>(count)), count_(count) {}
    std::size_t size() const { return count_; }
    ComponentResult& operator[](std::size_t i) { return results_[i]; }
    const ComponentResult& operator[](std::size_t i) const { return results_[i]; }

private:
    std::unique_ptr<ComponentResult[]> results_;
    std::size_t count_;
};

// How far a batch has come.
struct BatchProgress {
    std::size_t total = 0;
    std::size_t done = 0; // converted, failed or skipped
    std::size_t failed = 0;
    double seconds = 0; // since the batch started
    std::size_t skipped = 0;
};

struct BatchSettings {
    unsigned workers = 1;
    // How many documents may wait for their commit at once (BatchCommit.h).
    std::size_t pendingDocuments = kMostPendingDocuments;
    // OUTROOT, open (WrittenPaths): each output folder is made in it. Null: made by its path,
    // with OUTROOT and its parents when they are missing.
    const OpenFolder* outRoot = nullptr;
    // Skip a component whose document is up to date (see UpdateRule.h).
    bool update = false;
    // --keep-rejected: write a document that an importer would reject, its causes as warnings.
    bool keepRejected = false;
    // --strict: a warning fails its component. The batch then reads every component's metadata
    // first, so that two components of the same UniqueID both fail before any document is
    // written.
    bool strict = false;
    // --verify: each document is checked (CheckPendingDocument) before it waits for its commit; a
    // problem fails its component.
    bool verify = false;
    // When it becomes true no further component starts; running ones end as usual.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread every `tick` while the batch runs, and once at the end.
    std::function<void(const BatchProgress&)> onProgress;
    std::chrono::milliseconds tick{200};
    // Called on the calling thread once the workers and the commit thread have been started.
    std::function<void()> onStarted;
    // Called on each worker's own thread (0 to workers - 1), and on the commit thread (number
    // `workers`): first and last thing.
    std::function<void(unsigned worker)> workerStarted;
    std::function<void(unsigned worker)> workerEnding;
    // Called on the worker's thread around each component. After `componentEnded` the worker is
    // done with it: its result is final, or its document waits for its commit under a
    // temporary name that `documentPending` gave.
    std::function<void(unsigned worker, std::size_t index)> componentStarted;
    std::function<void(unsigned worker, std::size_t index)> componentEnded;
    // The warnings of component `index`, on the thread that found them: each of its scan's,
    // and once for each of two components whose metadata gives the same UniqueID.
    std::function<void(std::size_t index, const std::string& text)> onWarning;
    std::function<void(std::size_t index, std::size_t other)> onSameUniqueId;
    // The temporary files of the documents that wait for their commit (BatchCommit).
    std::function<void(std::size_t slot, std::size_t index, const char* temporaryPath)>
        documentPending;
    // For tests: each step of the commit's waves, and faults in starting threads.
    std::function<void(CommitStep step, std::size_t count)> onCommitStep;
    ThreadFault threadFault;
};

struct BatchSummary {
    std::size_t total = 0;
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t notStarted = 0;
    double seconds = 0;
    unsigned workers = 0;         // the worker threads that ran
    std::string threadProblem;    // why a thread (or none) could not be started, or ""
    bool committedInline = false; // no commit thread: the workers committed the waves
    // Why the batch stopped starting components before their end ("no memory left"), or "".
    std::string halted;
};

// Converts every component of `plan` into its output folder (created with its parents; taken
// away again when this batch made it and the component fails), each with a builder of its own,
// so that every document is the one `talvxml convert` gives for that folder whatever the number
// of workers. The documents are put in place by the durable commit of BatchCommit; a
// component is converted once its document is. Temporary documents that an earlier, killed run
// left in a component's folder are removed before it is converted. A component that fails is
// recorded with its reason; the others go on. When no worker thread can be started, nothing is
// converted and `threadProblem` says why. `results` must have one place a component.
BatchSummary ConvertBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                          const BatchSettings& settings);

} // namespace talvxml::cli
