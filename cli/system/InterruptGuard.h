// SIGINT, SIGTERM and SIGHUP (kStopSignals) during a batch. The first asks the batch to stop: no
// further component starts, running ones end as usual. A second ends the process at once, leaving
// no temporary document behind: the batch's threads are held where they are, the documents that
// wait for their commit are unlinked (their paths are known) and so are the temporary documents in
// the folders that workers convert into, the last words run (to finish the report), and the process
// exits with 128 + the second signal's number.
//
// Signal-safe by design: the handlers only set atomics, or (second signal) call pthread_kill,
// nanosleep, open, getdents64, unlink, unlinkat, write and _exit, and the last words, which must
// keep to such calls too. The batch's threads must hold SIGINT and SIGTERM blocked (start them
// inside a Hold), so the handlers run on the thread that waits for them.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <cstddef>
#include <memory>

namespace talvxml::cli {

class InterruptGuard {
public:
    // Installs the handlers, for threads numbered 0 to `threads` - 1 and documents that wait
    // for their commit in slots 0 to `pendingSlots` - 1. One guard at a time.
    InterruptGuard(unsigned threads, std::size_t pendingSlots);
    // Puts the earlier handlers back.
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    // True from the first signal on.
    const std::atomic<bool>& stopRequested() const;
    // The first signal's number, or 0.
    int firstSignal() const;

    // On a thread's own thread: its first and last calls, and for a worker the output folder of
    // the component it converts (nullptr between components; the text must stay as it is while
    // it is set). `madeFolder`, when given, says (as the worker sets it) whether the batch made
    // that folder: a second signal then takes it away once it is empty.
    void WorkerStarted(unsigned worker);
    void WorkerEnding(unsigned worker);
    void Converting(unsigned worker, const char* outputFolder, const bool* madeFolder = nullptr);
    // The temporary file of a document that waits for its commit in `slot`, or nullptr once it
    // is gone (the text must stay as it is while it is set), and whether the batch made its
    // folder. From any thread.
    void Pending(std::size_t slot, const char* temporaryPath, const bool* madeFolder = nullptr);

    // What a second signal does last before the process ends, once the workers are held and
    // their temporary documents are gone.
    void SetLastWords(void (*lastWords)(void* context), void* context);

    // While one lives, SIGINT and SIGTERM wait on the calling thread, and threads started from it
    // inherit that.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
#ifndef _WIN32
        sigset_t previous_;
#endif
    };

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace talvxml::cli
