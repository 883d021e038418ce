// A pool of worker threads that runs numbered tasks, each once, in the order of their numbers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/UsableProcessors.h"

namespace talvxml::cli {

// The reason of a component, or of a batch's halt, when an allocation failed. Short enough to be
// kept in a std::string without allocating.
inline constexpr const char* kNoMemoryLeft = "no memory left";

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
    // Set to true, when given, as soon as the pool halts (PoolStart::halted), so that a task
    // waiting for others that will now never run can stop waiting.
    std::atomic<bool>* halted = nullptr;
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
    // Set when a task, a callback or the pool itself threw (no memory left, no resource for a
    // system call): from then on no further task started, and those running ended as usual.
    // "no memory left" for std::bad_alloc, else what the exception says.
    std::string halted;
};

// What an exception that ended a thread's work says, in the words of a batch's reasons: "no
// memory left" for std::bad_alloc (allocating nothing), else its what(). Call in a catch block.
std::string CaughtProblem() noexcept;

// Runs task(index, worker) for index 0 to count - 1 on `settings.workers` threads, or on as many
// as the system starts; a worker takes the lowest index not yet taken. Returns when every worker
// has ended: all tasks have run, or `stop` or an exception (PoolStart::halted) kept the rest from
// starting. It never throws what a task or a callback throws: that ends the worker or the ticks,
// never the process. When not one thread can be started (and there are tasks), no task runs and
// onStarted is not called.
PoolStart RunPool(std::size_t count, const std::function<void(std::size_t, unsigned)>& task,
                  const PoolSettings& settings);

// The processors this process may run on (its affinity mask), at least 1: the platform's rule,
// which the checker's catalog holds its workers to as well.
using talvxml::UsableProcessors;

} // namespace talvxml::cli
