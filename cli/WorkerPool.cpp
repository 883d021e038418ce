// The worker pool on std::thread, a shared counter and one condition variable. A task's end
// wakes nobody: the caller looks every tick, so that small tasks cost no wake-up each.
#include "WorkerPool.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace talvxml::cli {

// Runs numbered tasks on threads that draw their indices from one atomic counter. RunPool starts
// each thread through StartThread, which turns a failed start into text, then ticks on the calling
// thread until no worker is left running, and joins them. The mutex guards only the count of
// running workers, not the tasks.
std::string StartThread(std::thread& thread, std::function<void()> body, const ThreadFault& fault) {
    try {
        if (fault) fault();
        thread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "";
}

PoolStart RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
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
            // Each index goes to one worker: with 3 tasks and 2 workers, 0, 1 and 2 are drawn
            // once, and the draws of 3 and 4 end the loops.
            const std::size_t index = next.fetch_add(1);
            if (index >= count) break;
            // `stop` may have been set since the look above; the index just drawn is then run by
            // nobody.
            if (stopped()) break;
            task(index, worker);
        }
        if (settings.workerEnding) settings.workerEnding(worker);
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };

    // A setting of 0 counts as 1, and 8 workers for 3 tasks become 3.
    const auto workers =
        static_cast<unsigned>(std::min<std::size_t>(std::max(settings.workers, 1U), count));
    std::vector<std::thread> threads;
    threads.reserve(workers);
    PoolStart start;
    for (unsigned w = 0; w < workers && start.problem.empty(); ++w) {
        std::thread thread;
        {
            // Counted before it starts, so that its end is awaited whatever it does first.
            const std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        start.problem = StartThread(
            thread, [&work, w] { work(w); }, settings.threadFault);
        if (!start.problem.empty()) {
            const std::lock_guard<std::mutex> lock(mutex);
            // The body never ran, so nothing else takes this worker off the count, and the wait
            // below would not end.
            --running;
            break;
        }
        threads.push_back(std::move(thread));
    }
    start.workers = static_cast<unsigned>(threads.size());
    if (threads.empty() && !start.problem.empty()) return start;
    if (settings.onStarted) settings.onStarted();

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, settings.tick, [&] { return running == 0; });
        const bool finished = running == 0;
        // Released for onTick, so that a slow callback does not keep workers from ending.
        lock.unlock();
        if (settings.onTick) settings.onTick();
        if (finished) break;
    }
    // A worker already off the count may still be releasing the mutex, which must outlast it.
    for (std::thread& thread : threads) thread.join();
    return start;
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
    // hardware_concurrency gives 0 when the number is not known.
    return std::max(std::thread::hardware_concurrency(), 1U);
}

} // namespace talvxml::cli
