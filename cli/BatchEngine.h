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

#include "CatalogListing.h"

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
                                        const std::filesystem::path& outRoot);

enum class ComponentStatus : std::uint8_t {
    kNotStarted,
    kRunning,
    kConverted, // its document is in place
    kFailed,    // `reason` says why; an earlier document stays as it was
    kSkipped,   // --update: its document was newer than its folder and files
};

// True for the statuses a component ends in.
inline bool IsFinal(ComponentStatus status) {
    return status == ComponentStatus::kConverted || status == ComponentStatus::kFailed ||
           status == ComponentStatus::kSkipped;
}

// What became of one component. A worker fills `reason`, `warnings` and `seconds` before it
// stores a final status (release), so a reader that sees a final status (acquire) may read them.
struct ComponentResult {
    std::atomic<ComponentStatus> status{ComponentStatus::kNotStarted};
    std::atomic<std::int64_t> startedAt{0}; // steady clock, nanoseconds, once running
    std::string reason;
    std::vector<std::string> warnings;
    double seconds = 0;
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
    // Skip a component whose document is up to date (see DocumentIsUpToDate).
    bool update = false;
    // When it becomes true no further component starts; running ones end as usual.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread every `tick` while the batch runs, and once at the end.
    std::function<void(const BatchProgress&)> onProgress;
    std::chrono::milliseconds tick{200};
    // Called on the calling thread once all workers have been started.
    std::function<void()> onStarted;
    // Called on each worker's own thread: first and last thing, and around each component
    // (after `componentEnded` the component's result is final).
    std::function<void(unsigned worker)> workerStarted;
    std::function<void(unsigned worker)> workerEnding;
    std::function<void(unsigned worker, std::size_t index)> componentStarted;
    std::function<void(unsigned worker, std::size_t index)> componentEnded;
};

struct BatchSummary {
    std::size_t total = 0;
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t notStarted = 0;
    double seconds = 0;
};

// Converts every component of `plan` into its output folder (created with its parents), each
// with a builder of its own, so that every document is the one `talvxml convert` gives for that
// folder whatever the number of workers. A component that fails is recorded with its reason; the
// others go on. `results` must have one place a component.
BatchSummary ConvertBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                          const BatchSettings& settings);

} // namespace talvxml::cli
