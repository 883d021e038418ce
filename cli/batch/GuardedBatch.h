// A batch run under an InterruptGuard: SIGINT or SIGTERM asks it to stop, a second signal ends
// the process at once without leaving a temporary document, whatever the batch is doing then
// (writing, flushing a wave, renaming it).
#pragma once

#include <vector>

#include "batch/BatchEngine.h"
#include "system/InterruptGuard.h"

namespace talvxml::cli {

// ConvertBatch with `guard` told of each thread, each folder a worker converts into and each
// document that waits for its commit (the callbacks of `settings` still run, after the guard's),
// its stop flag as the batch's stop, and the batch's threads started with the signals held so
// that the handlers run on the calling thread. `guard` must have room for settings.workers + 1
// threads and kMostPendingDocuments documents.
BatchSummary ConvertGuardedBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                                 BatchSettings settings, InterruptGuard& guard);

} // namespace talvxml::cli
