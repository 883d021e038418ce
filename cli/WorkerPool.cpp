// The worker pool on std::thread, a shared counter and one condition variable. A task's end
// wakes nobody: the caller looks every tick, so that small tasks cost no wake-up each.
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace talvxml::cli {

void RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
             const PoolSettings& settings) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0; // workers still running, guarded by mutex

    const auto stopped = [&] { return settings.stop != nullptr && settings.stop->load(); };
    const auto work = [&](unsigned worker) {
        if (settings.workerStarted) settings.workerStarted(worker);
        for (;;) {
            if (stopped()) break;
            const std::size_t index = next.fetch_add(1);
            if (index >= count) break;
            if (stopped()) break;
            task(index, worker);
        }
        if (settings.workerEnding) settings.workerEnding(worker);
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };

    const auto workers =
        static_cast<unsigned>(std::min<std::size_t>(std::max(settings.workers, 1U), count));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    running = workers;
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, w);
    if (settings.onStarted) settings.onStarted();

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, settings.tick, [&] { return running == 0; });
        const bool finished = running == 0;
        lock.unlock();
        if (settings.onTick) settings.onTick();
        if (finished) break;
    }
    for (std::thread& thread : threads) thread.join();
}

unsigned UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
#endif
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace talvxml::cli
