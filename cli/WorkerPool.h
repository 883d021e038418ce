// A pool of worker threads that runs numbered tasks, each once, in the order of their numbers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace talvxml::cli {

struct PoolSettings {
    unsigned workers = 1; // threads, at most one a task (none for no task)
    // When it becomes true, no further task starts; those running end as usual.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread every `tick`, and once when every worker has ended.
    std::function<void()> onTick;
    std::chrono::milliseconds tick{200};
    // Called on the calling thread once every worker has been started.
    std::function<void()> onStarted;
    // Called on each worker's own thread, first and last thing, with its number (0, 1, ...).
    std::function<void(unsigned worker)> workerStarted;
    std::function<void(unsigned worker)> workerEnding;
};

// Runs task(index, worker) for index 0 to count - 1 on `settings.workers` threads; a worker
// takes the lowest index not yet taken. Returns when every worker has ended: all tasks have run,
// or `stop` kept the rest from starting.
void RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
             const PoolSettings& settings);

// The processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

} // namespace talvxml::cli
