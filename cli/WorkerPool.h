// A pool of worker threads that runs numbered tasks, each once, in the order of their numbers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

namespace talvxml::cli {

// Runs before each thread is started, for a test to make the start fail: it throws
// std::system_error as std::thread does when the system has no thread left to give (EAGAIN
// under RLIMIT_NPROC, no memory for a stack). Empty: no faults.
using ThreadFault = std::function<void()>;

// Starts `body` on `thread`. Returns "", or why no thread could be started (then `thread` stays
// empty and `body` never runs).
std::string StartThread(std::thread& thread, std::function<void()> body, const ThreadFault& fault);

struct PoolSettings {
    unsigned workers = 1; // threads, at most one a task (none for no task)
    // When it becomes true, no further task starts; those running end as usual.
    const std::atomic<bool>* stop = nullptr;
    // Called on the calling thread every `tick`, and once when every worker has ended.
    std::function<void()> onTick;
    std::chrono::milliseconds tick{200};
    // Called on the calling thread once the workers have been started.
    std::function<void()> onStarted;
    // Called on each worker's own thread, first and last thing, with its number (0, 1, ...).
    std::function<void(unsigned worker)> workerStarted;
    std::function<void(unsigned worker)> workerEnding;
    ThreadFault threadFault;
};

// What RunPool managed to start.
struct PoolStart {
    unsigned workers = 0; // the threads started: all asked for, or as many as the system gave
    std::string problem;  // why the others could not be started; "" when all were
};

// Runs task(index, worker) for index 0 to count - 1 on `settings.workers` threads, or on as many
// as the system starts; a worker takes the lowest index not yet taken. Returns when every worker
// has ended: all tasks have run, or `stop` kept the rest from starting. When not one thread can
// be started (and there are tasks), no task runs and onStarted is not called.
PoolStart RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
                  const PoolSettings& settings);

// The processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

} // namespace talvxml::cli
