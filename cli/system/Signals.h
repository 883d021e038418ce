// The signals that end or stop the command line (on POSIX Ctrl-C, a kill, a hang-up, and for a
// single conversion Ctrl-\ and a closed pipe; on Windows Ctrl-C, Ctrl-Break and a closed console),
// and the one registry of what they take away first: the files and folders a command made and
// must not leave behind. `convert` is ended by a signal; `convert --batch` is stopped by the first
// and ended by a second. Signals.cpp holds what both systems share, SignalsPosix.cpp and
// SignalsWin32.cpp the handlers.
//
// Signal-safe by design: the handlers only set atomics, or (to end) read the registry and call
// unlink, unlinkat, rmdir, open, close, getdents64, fstatat, pthread_kill, nanosleep, write,
// raise and _exit, and the last words, which must keep to such calls too. Nothing they do
// allocates or takes a lock. On Windows the handler (a thread the system starts for each console
// event) removes through the native calls of ntdll on paths made when they were registered, into
// buffers of its own, so that it allocates nothing either while the other threads are held.
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvxml::cli {

// The exit code of a command that a signal ended or stopped: 128 + the signal's number (130
// SIGINT, 143 SIGTERM, 129 SIGHUP), as a shell shows it.
int ExitCodeOfSignal(int signal);
// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string SignalName(int signal);

// What a registered path stands for when a signal ends the command. The removals are made kind
// by kind in this order, the folders last, innermost first (the reverse order of the slots).
enum class Removal : std::uint8_t {
    kFile,                  // unlink the file (a document that waits under its temporary name)
    kOwnTemporaryDocuments, // in the folder, unlink the temporary documents
                            // (talvxml::IsTemporaryDocumentName) that this process holds open,
                            // and no other: those of another writer stay
    kPrivateFolder,         // remove the folder and what it holds (a private temporary folder:
                            // what lies three levels or more below it stays, and so does it)
    kEmptyFolder,           // rmdir the folder, which goes only while it is empty
};

class SignalGuard {
public:
    enum class Mode : std::uint8_t {
        // SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE end the command at once: the removals,
        // then the process ends by the same signal, as it would have without the guard.
        kEnd,
        // SIGINT, SIGTERM and SIGHUP: the first asks to stop (stopRequested); a second (of any
        // of them) holds the threads made known (WorkerStarted), makes the removals, says the
        // last words and exits with ExitCodeOfSignal(the second).
        kStop,
    };

    // Installs the handlers for the signals of `mode` (a signal the program was started with
    // ignored, as nohup starts it, stays ignored), with room for `slots` registered paths and
    // `threads` threads. One guard at a time.
    SignalGuard(Mode mode, std::size_t slots, unsigned threads = 0);
    // Puts the earlier handlers back.
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

    // `count` slots of the registry for one user of it; returns the first (the slots run from
    // it to it + count - 1). Before the signals matter: not from a handler.
    std::size_t Reserve(std::size_t count);
    // While `path` is set in `slot`, a signal that ends the command removes it as `what` says;
    // with `made`, the folder (kEmptyFolder, and the folder of a kFile or the folder of
    // kOwnTemporaryDocuments) is removed only while *made is true (the command made it). The
    // texts stay where they are while they are set; nullptr unsets the slot. From any thread.
    void Set(std::size_t slot, Removal what, const char* path, const bool* made = nullptr);
    void Unset(std::size_t slot) { Set(slot, Removal::kFile, nullptr); }

    // kStop: true from the first signal on; its number, or 0.
    const std::atomic<bool>& stopRequested() const;
    int firstSignal() const;

    // kStop: on a thread's own thread, its first and last calls (`thread` below `threads`), so
    // that a second signal holds it where it is before the removals.
    void WorkerStarted(unsigned thread);
    void WorkerEnding(unsigned thread);
    // kStop: what a second signal does last before the process ends (finish the report).
    void SetLastWords(void (*lastWords)(void* context), void* context);
    // From now on until the guard goes, SIGPIPE is ignored (unless the program was started with
    // it ignored already): a reader of a report or of stderr that goes away makes the writes
    // fail with EPIPE instead of ending the process in the middle of a batch. (Windows has no
    // SIGPIPE: such a write fails already.)
    void IgnoreBrokenPipes();

    // While one lives, the signals of the mode wait on the calling thread, and threads started
    // from it inherit that (start a batch's threads inside one, so that the handlers run on the
    // thread that waits for them). On Windows, where the console's events come on a thread of
    // their own, a second event's stop waits (a while) until no Hold lives before it holds the
    // command's thread too: what a Hold covers (a report row written) is never cut in two. Holds
    // may nest.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
#ifdef _WIN32
        void* lock_ = nullptr; // the SRWLOCK taken shared, when this Hold took it
        bool counted_ = false; // a Hold of this thread's nesting
#else
        sigset_t previous_;
#endif
    };

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace talvxml::cli
