// A batch run under a SignalGuard.
#include "batch/GuardedBatch.h"

#include <optional>
#include <utility>

#include "batch/BatchCommit.h"

namespace talvxml::cli {

std::size_t GuardedBatchSlots(unsigned workers) {
    return kMostPendingDocuments + workers;
}

BatchSummary ConvertGuardedBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                                 BatchSettings settings, SignalGuard& guard) {
    const std::size_t pending = guard.Reserve(kMostPendingDocuments);
    const std::size_t converting = guard.Reserve(settings.workers);
    // Each of the guard's calls before the caller's callback of the same moment.
    const auto chain = [](auto& callback, auto first) {
        callback = [first, then = std::move(callback)](auto... args) {
            first(args...);
            if (then) then(args...);
        };
    };
    // The folder of a component is taken away with its temporary document when the batch made it.
    chain(settings.documentPending,
          [&guard, &results, pending](std::size_t slot, std::size_t index, const char* path) {
              guard.Set(pending + slot, Removal::kFile, path, &results[index].madeFolder);
          });
    chain(settings.workerStarted, [&guard](unsigned worker) { guard.WorkerStarted(worker); });
    chain(settings.workerEnding, [&guard](unsigned worker) { guard.WorkerEnding(worker); });
    chain(settings.componentStarted,
          [&guard, &plan, &results, converting](unsigned worker, std::size_t index) {
              guard.Set(converting + worker, Removal::kOwnTemporaryDocuments,
                        plan[index].outputFolder.c_str(), &results[index].madeFolder);
          });
    // The folder forgotten after the caller's callback, as the worker is done with it then.
    settings.componentEnded = [&guard, converting, then = std::move(settings.componentEnded)](
                                  unsigned worker, std::size_t index) {
        if (then) then(worker, index);
        guard.Unset(converting + worker);
    };
    settings.stop = &guard.stopRequested();
    // The threads start with the stop signals held, so that the handlers run on this thread.
    std::optional<SignalGuard::Hold> hold(std::in_place);
    chain(settings.onStarted, [&hold] { hold.reset(); });
    BatchSummary summary = ConvertBatch(plan, results, settings);
    hold.reset();
    return summary;
}

} // namespace talvxml::cli
