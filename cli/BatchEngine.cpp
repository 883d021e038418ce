// The batch engine: each component checked (--update), converted and recorded, on the pool.
#include "BatchEngine.h"

#include <system_error>

#include "ComponentConversion.h"
#include "DocumentNames.h"
#include "UpToDate.h"
#include "WorkerPool.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

namespace {

// Plans the output paths of a batch and runs its components through a pool of workers, leaving one
// result per component and a summary. PlanBatch only computes paths; ConvertBatch gives RunPool a
// job that calls Process for one index of the plan. The jobs share three atomic counters, which
// feed the progress callback while the batch runs, and a job writes only the result at its own
// index. The summary is counted from the results once RunPool has returned, not from the counters.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Checks, converts and records one component.
void Process(const PlannedComponent& component, ComponentResult& result, bool update) {
    const std::int64_t start = Now();
    // Stored before the status, so a reader that sees kRunning also finds the start time and not
    // the initial 0.
    result.startedAt.store(start);
    result.status.store(ComponentStatus::kRunning);
    // Failure is the default: only the up-to-date check and a successful conversion replace it, so
    // a folder that cannot be created ends as kFailed with its reason.
    ComponentStatus status = ComponentStatus::kFailed;
    if (update && DocumentIsUpToDate(component.input, component.document)) {
        status = ComponentStatus::kSkipped;
    } else {
        std::error_code error;
        fs::create_directories(component.outputFolder, error);
        if (error) {
            result.reason =
                "cannot create output folder '" + component.outputFolder + "': " + error.message();
        } else if (ConvertComponent(component.input, component.outputFolder, result.reason)) {
            status = ComponentStatus::kConverted;
        }
    }
    // The plain fields must be written before the release store below, because a reader that sees
    // the final status may read them at once. Nanoseconds become seconds here: 1500000000 gives
    // 1.5.
    result.seconds = static_cast<double>(Now() - start) / 1e9;
    result.status.store(status, std::memory_order_release);
}

} // namespace

std::vector<PlannedComponent> PlanBatch(const std::vector<BatchComponent>& components,
                                        const fs::path& outRoot) {
    std::vector<PlannedComponent> plan;
    plan.reserve(components.size());
    for (const BatchComponent& component : components) {
        // With outRoot `out` and the name `a`, the folder is out/a and the document
        // out/a/TALVXML.xml; nothing is created on disk yet.
        const fs::path output = outRoot / component.name;
        plan.push_back({component.name, component.input.string(), output.string(),
                        (output / kDocumentName).string()});
    }
    return plan;
}

BatchSummary ConvertBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                          const BatchSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<std::size_t> skipped{0};

    PoolSettings pool;
    pool.workers = settings.workers;
    pool.stop = settings.stop;
    pool.tick = settings.tick;
    pool.onStarted = settings.onStarted;
    pool.workerStarted = settings.workerStarted;
    pool.workerEnding = settings.workerEnding;
    // `done` is read first here and raised last by the job, so a snapshot that counts a component
    // as done also counts its failure or skip.
    const auto progress = [&] {
        BatchProgress p;
        p.total = plan.size();
        p.done = done.load();
        p.failed = failed.load();
        p.skipped = skipped.load();
        p.seconds = elapsed();
        return p;
    };
    // Left empty without a callback, since calling an empty std::function throws.
    if (settings.onProgress) pool.onTick = [&] { settings.onProgress(progress()); };

    RunPool(
        plan.size(),
        [&](std::size_t index, unsigned worker) {
            if (settings.componentStarted) settings.componentStarted(worker, index);
            Process(plan[index], results[index], settings.update);
            const ComponentStatus status = results[index].status.load();
            if (status == ComponentStatus::kFailed) failed.fetch_add(1);
            if (status == ComponentStatus::kSkipped) skipped.fetch_add(1);
            done.fetch_add(1);
            if (settings.componentEnded) settings.componentEnded(worker, index);
        },
        pool);

    BatchSummary summary;
    summary.total = plan.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // A component that a stop kept from starting falls to the default: with 10 planned and 6
        // ended, notStarted is 4.
        switch (results[i].status.load(std::memory_order_acquire)) {
        case ComponentStatus::kConverted: ++summary.converted; break;
        case ComponentStatus::kFailed: ++summary.failed; break;
        case ComponentStatus::kSkipped: ++summary.skipped; break;
        default: ++summary.notStarted; break;
        }
    }
    summary.seconds = elapsed();
    return summary;
}

} // namespace talvxml::cli
