// A batch run under a SignalGuard (Mode::kStop): SIGINT, SIGTERM or SIGHUP asks it to stop, a
// second signal ends the process at once without leaving a temporary document, whatever the batch
// is doing then (writing, flushing a wave, renaming it).
#pragma once

#include <cstddef>
#include <vector>

#include "batch/BatchEngine.h"
#include "system/Signals.h"

namespace talvxml::cli {

// The slots of a SignalGuard that a batch of `workers` workers takes (GuardedBatchSlots).
std::size_t GuardedBatchSlots(unsigned workers);

// ConvertBatch with `guard` told of each thread (the workers and the commit thread), of the
// output folder each worker converts into (the temporary documents it writes there, and the folder
// when the batch made it) and of each document that waits for its commit (the callbacks of
// `settings` still run, after the guard's), its stop flag as the batch's stop, and the batch's
// threads started with the signals held so that the handlers run on the calling thread. `guard`
// must have GuardedBatchSlots(settings.workers) slots free and room for settings.workers + 1
// threads.
BatchSummary ConvertGuardedBatch(const std::vector<PlannedComponent>& plan, BatchResults& results,
                                 BatchSettings settings, SignalGuard& guard);

} // namespace talvxml::cli
