// The signal handlers on POSIX: the registry read by the handler that ends the command; for a
// batch, an atomic flag for the first signal and, for the second, the threads held with a signal
// of their own before the removals and _exit.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "output/Messages.h"
#include "system/FolderEntries.h"
#include "system/SignalState.h"
#include "system/Signals.h"
#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

namespace {

// Ctrl-C, a kill, a hang-up, Ctrl-\ and a reader that went away (of `convert -v`'s trace).
constexpr std::array<int, 5> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Of those, the ones that stop a batch.
constexpr std::size_t kStopSignalCount = 3;

// A thread as the second signal's handler sees it.
struct Thread {
    std::atomic<bool> active{false}; // `thread` is set and the thread runs
    pthread_t thread{};
    std::atomic<bool> held{false};
    bool signalled = false; // by the second signal's handler, which alone reads it
};

// The signal that holds a thread (its handler never returns; _exit ends it).
int HoldSignal() {
    return SIGRTMIN;
}

// How long a second signal waits for the threads to be held; a thread in a long system call
// (a flush to disk) is held when the call returns.
constexpr long kHoldWaitMilliseconds = 2000;

} // namespace

struct SignalGuard::State::System {
    std::unique_ptr<Thread[]> threads;
    std::array<struct sigaction, kEndSignals.size()> previous{};
    std::array<bool, kEndSignals.size()> installed{};
    struct sigaction previousHold {};
    bool pipeIgnored = false;
    struct sigaction previousPipe {};
};

namespace {

std::atomic<SignalGuard::State*> active{nullptr};

void PutAll(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, text, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}

void Nap() {
    timespec pause{0, 1000000}; // 1 ms
    nanosleep(&pause, nullptr);
}

// The folder that holds the file `path`, in `folder`; false when it has none (or too long).
// Allocates nothing.
bool FolderOf(const char* path, char (&folder)[4096]) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof folder) return false;
    std::memcpy(folder, path, length + 1);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr || slash == folder) return false;
    *slash = '\0';
    return true;
}

#ifdef SYS_getdents64
// The deepest level below a private folder that is emptied: the checker's folder, its output
// folder and the document in it.
constexpr int kPrivateDepth = 3;
// One listing buffer a level, as a handler may not allocate.
alignas(8) char listing[kPrivateDepth][8192];

// Removes the entry `name` of the open folder `parent`: a file, or a folder with what it holds
// down to `depth` levels below it. Returns whether it is gone. Allocates nothing.
bool RemoveEntry(int parent, const char* name, int depth) {
    if (unlinkat(parent, name, 0) == 0) return true;
    if ((errno != EISDIR && errno != EPERM) || depth < 0) return false;
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Listed again while a listing removes something: removing while listing may skip names.
    for (bool removed = true; removed;) {
        removed = false;
        (void)lseek(fd, 0, SEEK_SET);
        ForEachEntry(fd, listing[depth], [&](const char* entry) {
            if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0 &&
                RemoveEntry(fd, entry, depth - 1)) {
                removed = true;
            }
        });
    }
    close(fd);
    return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}
#endif

// Removes the folder `path` and what it holds (kPrivateDepth levels). Allocates nothing.
void RemovePrivateFolder(const char* path) {
#ifdef SYS_getdents64
    (void)RemoveEntry(AT_FDCWD, path, kPrivateDepth - 1);
#else
    rmdir(path); // no allocation-free listing here: only an empty folder goes
#endif
}

const char* PathOf(const RegisteredRemoval& slot) {
    return slot.path.load(std::memory_order_acquire);
}

// The removals as POSIX makes them, without allocating.
struct Remover {
    static void File(const RegisteredRemoval& slot) { unlink(PathOf(slot)); }
    static void OwnTemporaryDocuments(const RegisteredRemoval& slot) {
        RemoveOwnTemporaryDocuments(PathOf(slot));
    }
    static void PrivateFolder(const RegisteredRemoval& slot) { RemovePrivateFolder(PathOf(slot)); }
    static void EmptyFolder(const RegisteredRemoval& slot) { rmdir(PathOf(slot)); }
    static void FolderOfFile(const RegisteredRemoval& slot) {
        static char folder[4096];
        if (FolderOf(PathOf(slot), folder)) rmdir(folder);
    }
};

void RemoveAll(const SignalGuard::State& state) {
    Remover remover;
    RemoveRegistered(state, remover);
}

// Holds every other thread made known, waiting (a while) until each is held.
void HoldThreads(SignalGuard::State& state) {
    const pthread_t self = pthread_self();
    Thread* threads = state.system->threads.get();
    for (unsigned i = 0; i < state.threadCount; ++i) {
        Thread& thread = threads[i];
        if (thread.active.load(std::memory_order_acquire) && !pthread_equal(thread.thread, self)) {
            thread.signalled = pthread_kill(thread.thread, HoldSignal()) == 0;
        }
    }
    for (long waited = 0; waited < kHoldWaitMilliseconds; ++waited) {
        bool all = true;
        for (unsigned i = 0; i < state.threadCount; ++i) {
            const Thread& thread = threads[i];
            if (thread.signalled && thread.active.load() && !thread.held.load()) all = false;
        }
        if (all) break;
        Nap();
    }
}

[[noreturn]] void StopAtOnce(SignalGuard::State& state, int signal) {
    HoldThreads(state);
    RemoveAll(state);
    state.SayLastWords();
    static const char message[] = "stopped at once by a second signal\n";
    PutAll(STDERR_FILENO, kMessageStart, sizeof kMessageStart - 1);
    PutAll(STDERR_FILENO, message, sizeof message - 1);
    _exit(ExitCodeOfSignal(signal));
}

extern "C" void OnSignal(int signal) {
    SignalGuard::State* state = active.load();
    if (state == nullptr) return;
    if (state->mode == SignalGuard::Mode::kEnd) {
        RemoveAll(*state);
        // The process ends as it would have without this handler: by the signal, once it
        // returns (the signal is held until then).
        (void)::signal(signal, SIG_DFL);
        (void)raise(signal);
        return;
    }
    if (!state->FirstStop(signal)) StopAtOnce(*state, signal);
}

extern "C" void OnHold(int) {
    SignalGuard::State* state = active.load();
    if (state == nullptr) return;
    const pthread_t self = pthread_self();
    for (unsigned i = 0; i < state->threadCount; ++i) {
        Thread& thread = state->system->threads[i];
        if (thread.active.load(std::memory_order_acquire) && pthread_equal(thread.thread, self)) {
            thread.held.store(true);
            for (;;) pause();
        }
    }
}

// How many of kEndSignals a mode handles: all, or the stop signals.
std::size_t SignalsOf(SignalGuard::Mode mode) {
    return mode == SignalGuard::Mode::kEnd ? kEndSignals.size() : kStopSignalCount;
}

// The signals of `mode` as a set, for the handlers' masks and for Hold.
sigset_t SetOf(SignalGuard::Mode mode) {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < SignalsOf(mode); ++i) sigaddset(&set, kEndSignals[i]);
    return set;
}

} // namespace

SignalGuard::State::~State() {
    delete system;
}

void StoreSystemPath(RegisteredRemoval&, const char*) {} // POSIX calls take the path itself

SignalGuard::SignalGuard(Mode mode, std::size_t slots, unsigned threads)
    : state_(std::make_unique<State>(mode, slots, threads)) {
    State& state = *state_;
    state.system = new State::System();
    State::System& system = *state.system;
    system.threads = std::make_unique<Thread[]>(threads);
    active.store(&state);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = SetOf(mode);
    // A batch's blocking calls (a read of the list, a wait for a FIFO's reader) restart after
    // the first signal, which they then look at; a single conversion ends at once.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        const int signal = kEndSignals[i];
        sigaction(signal, nullptr, &system.previous[i]);
        // A signal the program was started with ignored (nohup, a background job) stays so.
        if (system.previous[i].sa_handler == SIG_IGN) continue;
        if (i < SignalsOf(mode)) system.installed[i] = sigaction(signal, &action, nullptr) == 0;
    }
    if (mode == Mode::kStop) {
        struct sigaction hold {};
        hold.sa_handler = OnHold;
        hold.sa_mask = SetOf(mode);
        sigaction(HoldSignal(), &hold, &system.previousHold);
    }
}

SignalGuard::~SignalGuard() {
    State::System& system = *state_->system;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (system.installed[i]) sigaction(kEndSignals[i], &system.previous[i], nullptr);
    }
    if (state_->mode == Mode::kStop) sigaction(HoldSignal(), &system.previousHold, nullptr);
    if (system.pipeIgnored) sigaction(SIGPIPE, &system.previousPipe, nullptr);
    active.store(nullptr);
}

void SignalGuard::IgnoreBrokenPipes() {
    State::System& system = *state_->system;
    if (system.pipeIgnored) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    system.pipeIgnored = sigaction(SIGPIPE, &ignore, &system.previousPipe) == 0;
}

void SignalGuard::WorkerStarted(unsigned thread) {
    if (thread >= state_->threadCount) return;
    Thread& entry = state_->system->threads[thread];
    entry.thread = pthread_self();
    entry.active.store(true, std::memory_order_release);
}

void SignalGuard::WorkerEnding(unsigned thread) {
    if (thread >= state_->threadCount) return;
    state_->system->threads[thread].active.store(false);
}

SignalGuard::Hold::Hold() {
    const State* state = active.load();
    const sigset_t held = SetOf(state != nullptr ? state->mode : Mode::kStop);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalGuard::Hold::~Hold() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace talvxml::cli
