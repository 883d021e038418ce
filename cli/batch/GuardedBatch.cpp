// A batch run under an InterruptGuard.
#include "batch/GuardedBatch.h"

#include <optional>
#include <utility>

namespace talvxml::cli {

BatchSummary ConvertGuardedBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                                 BatchSettings settings, InterruptGuard& guard) {
    // Each of the guard's calls before the caller's callback of the same moment.
    const auto chain = [](auto& callback, auto first) {
        callback = [first, then = std::move(callback)](auto... args) {
            first(args...);
            if (then) then(args...);
        };
    };
    // The folder of a component is taken away with its temporary document when the batch made it.
    chain(settings.documentPending,
          [&guard, &results](std::size_t slot, std::size_t index, const char* path) {
              guard.Pending(slot, path, &results[index].madeFolder);
          });
    chain(settings.workerStarted, [&guard](unsigned worker) { guard.WorkerStarted(worker); });
    chain(settings.workerEnding, [&guard](unsigned worker) { guard.WorkerEnding(worker); });
    chain(settings.componentStarted, [&guard, &plan, &results](unsigned worker, std::size_t index) {
        guard.Converting(worker, plan[index].outputFolder.c_str(), &results[index].madeFolder);
    });
    // The folder forgotten after the caller's callback, as the worker is done with it then.
    settings.componentEnded = [&guard, then = std::move(settings.componentEnded)](
                                  unsigned worker, std::size_t index) {
        if (then) then(worker, index);
        guard.Converting(worker, nullptr);
    };
    settings.stop = &guard.stopRequested();
    // The threads start with SIGINT and SIGTERM held, so that the handlers run on this thread.
    std::optional<InterruptGuard::Hold> hold(std::in_place);
    chain(settings.onStarted, [&hold] { hold.reset(); });
    BatchSummary summary = ConvertBatch(plan, results, settings);
    hold.reset();
    return summary;
}

} // namespace talvxml::cli
