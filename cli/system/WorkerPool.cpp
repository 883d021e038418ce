// The worker pool on std::thread, a shared counter and one condition variable. A task's end
// wakes nobody: the caller looks every tick, so that small tasks cost no wake-up each.
#include "system/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace talvxml::cli {

std::string CaughtProblem() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return kNoMemoryLeft;
    } catch (const std::exception& e) {
        try {
            return e.what();
        } catch (...) {
            return kNoMemoryLeft;
        }
    } catch (...) {
        return kNoMemoryLeft;
    }
}

std::string StartThread(std::thread& thread, std::function<void()> body, const ThreadFault& fault) {
    try {
        if (fault) fault();
        thread = std::thread(std::move(body));
    } catch (...) {
        // std::system_error (EAGAIN), or no memory for the thread's state.
        return CaughtProblem();
    }
    return "";
}

PoolStart RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
                  const PoolSettings& settings) {
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0; // workers still running, guarded by mutex
    std::atomic<bool> halted{false};
    PoolStart start;
    // The first exception's problem, guarded by mutex.
    const auto halt = [&] {
        std::string problem = CaughtProblem();
        halted.store(true);
        if (settings.halted != nullptr) settings.halted->store(true);
        const std::lock_guard<std::mutex> lock(mutex);
        if (start.halted.empty()) start.halted = std::move(problem);
    };

    const auto stopped = [&] {
        return halted.load() || (settings.stop != nullptr && settings.stop->load());
    };
    const auto work = [&](unsigned worker) {
        try {
            if (settings.workerStarted) settings.workerStarted(worker);
            for (;;) {
                if (stopped()) break;
                const std::size_t index = next.fetch_add(1);
                if (index >= count) break;
                if (stopped()) break;
                task(index, worker);
            }
        } catch (...) {
            halt();
        }
        try {
            if (settings.workerEnding) settings.workerEnding(worker);
        } catch (...) {
            halt();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };

    const auto workers =
        static_cast<unsigned>(std::min<std::size_t>(std::max(settings.workers, 1U), count));
    std::vector<std::thread> threads;
    threads.reserve(workers); // may throw: nothing started yet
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
            --running;
            break;
        }
        threads.push_back(std::move(thread));
    }
    start.workers = static_cast<unsigned>(threads.size());
    if (threads.empty() && !start.problem.empty()) return start;
    // Once one callback of this thread threw, it is not called again: the workers still end.
    bool calling = true;
    try {
        if (settings.onStarted) settings.onStarted();
    } catch (...) {
        halt();
        calling = false;
    }

    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, settings.tick, [&] { return running == 0; });
        const bool finished = running == 0;
        lock.unlock();
        try {
            if (calling && settings.onTick) settings.onTick();
        } catch (...) {
            halt();
            calling = false;
        }
        if (finished) break;
    }
    for (std::thread& thread : threads) thread.join();
    return start;
}

} // namespace talvxml::cli
