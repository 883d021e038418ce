// The signal handlers on POSIX: the registry read by the handler that ends the command; for a
// batch, an atomic flag for the first signal and, for the second, the threads held with a signal
// of their own before the removals and _exit.
#include "system/Signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

int ExitCodeOfSignal(int signal) {
    return 128 + signal;
}

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGHUP) return "SIGHUP";
    if (signal == SIGQUIT) return "SIGQUIT";
    if (signal == SIGPIPE) return "SIGPIPE";
    return "signal " + std::to_string(signal);
}

namespace {

// Ctrl-C, a kill, a hang-up, Ctrl-\ and a reader that went away (of `convert -v`'s trace).
constexpr std::array<int, 5> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
// Of those, the ones that stop a batch.
constexpr std::size_t kStopSignalCount = 3;

// One registered path.
struct Slot {
    std::atomic<const char*> path{nullptr};
    std::atomic<Removal> what{Removal::kFile};
    std::atomic<const bool*> made{nullptr};
};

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

struct SignalGuard::State {
    Mode mode = Mode::kEnd;
    std::unique_ptr<Slot[]> slots;
    std::size_t slotCount = 0;
    std::size_t reserved = 0;
    std::unique_ptr<Thread[]> threads;
    unsigned threadCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> signals{0};
    std::atomic<int> first{0};
    std::atomic<void (*)(void*)> lastWords{nullptr};
    std::atomic<void*> context{nullptr};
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

bool MayRemoveFolder(const Slot& slot) {
    const bool* made = slot.made.load(std::memory_order_acquire);
    return made == nullptr || *made;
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
// The head of an entry that getdents64 returns (struct linux_dirent64); the name follows it.
struct DirentHead {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
};
constexpr std::size_t kDirentName = offsetof(DirentHead, type) + 1;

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
    char* buffer = listing[depth];
    // Listed again while a listing removes something: removing while listing may skip names.
    for (bool removed = true; removed;) {
        removed = false;
        (void)lseek(fd, 0, SEEK_SET);
        for (long got; (got = syscall(SYS_getdents64, fd, buffer, sizeof listing[0])) > 0;) {
            for (long at = 0; at + static_cast<long>(sizeof(DirentHead)) <= got;) {
                DirentHead head{};
                std::memcpy(&head, buffer + at, sizeof head);
                const char* entry = buffer + at + kDirentName;
                if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0 &&
                    RemoveEntry(fd, entry, depth - 1)) {
                    removed = true;
                }
                if (head.length == 0) break;
                at += head.length;
            }
        }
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

// Every removal the registry holds, kind by kind, the folders last and innermost first.
void RemoveRegistered(SignalGuard::State& state) {
    for (std::size_t i = 0; i < state.slotCount; ++i) {
        const Slot& slot = state.slots[i];
        const char* path = slot.path.load(std::memory_order_acquire);
        if (path == nullptr) continue;
        switch (slot.what.load()) {
        case Removal::kFile: unlink(path); break;
        case Removal::kOwnTemporaryDocuments: RemoveOwnTemporaryDocuments(path); break;
        default: break;
        }
    }
    for (std::size_t i = 0; i < state.slotCount; ++i) {
        const Slot& slot = state.slots[i];
        const char* path = slot.path.load(std::memory_order_acquire);
        if (path != nullptr && slot.what.load() == Removal::kPrivateFolder) {
            RemovePrivateFolder(path);
        }
    }
    for (std::size_t i = state.slotCount; i > 0; --i) {
        const Slot& slot = state.slots[i - 1];
        const char* path = slot.path.load(std::memory_order_acquire);
        if (path == nullptr || !MayRemoveFolder(slot)) continue;
        const Removal what = slot.what.load();
        if (what == Removal::kEmptyFolder ||
            (what == Removal::kOwnTemporaryDocuments && slot.made.load() != nullptr)) {
            rmdir(path);
        } else if (what == Removal::kFile && slot.made.load() != nullptr) {
            static char folder[4096];
            if (FolderOf(path, folder)) rmdir(folder);
        }
    }
}

// Holds every other thread made known, waiting (a while) until each is held.
void HoldThreads(SignalGuard::State& state) {
    const pthread_t self = pthread_self();
    for (unsigned i = 0; i < state.threadCount; ++i) {
        Thread& thread = state.threads[i];
        if (thread.active.load(std::memory_order_acquire) && !pthread_equal(thread.thread, self)) {
            thread.signalled = pthread_kill(thread.thread, HoldSignal()) == 0;
        }
    }
    for (long waited = 0; waited < kHoldWaitMilliseconds; ++waited) {
        bool all = true;
        for (unsigned i = 0; i < state.threadCount; ++i) {
            const Thread& thread = state.threads[i];
            if (thread.signalled && thread.active.load() && !thread.held.load()) all = false;
        }
        if (all) break;
        Nap();
    }
}

[[noreturn]] void StopAtOnce(SignalGuard::State& state, int signal) {
    HoldThreads(state);
    RemoveRegistered(state);
    if (void (*lastWords)(void*) = state.lastWords.load(); lastWords != nullptr) {
        lastWords(state.context.load());
    }
    static const char message[] = "talvxml: stopped at once by a second signal\n";
    PutAll(STDERR_FILENO, message, sizeof message - 1);
    _exit(ExitCodeOfSignal(signal));
}

extern "C" void OnSignal(int signal) {
    SignalGuard::State* state = active.load();
    if (state == nullptr) return;
    if (state->mode == SignalGuard::Mode::kEnd) {
        RemoveRegistered(*state);
        // The process ends as it would have without this handler: by the signal, once it
        // returns (the signal is held until then).
        (void)::signal(signal, SIG_DFL);
        (void)raise(signal);
        return;
    }
    if (state->signals.fetch_add(1) == 0) {
        state->first.store(signal);
        state->stop.store(true);
        return;
    }
    StopAtOnce(*state, signal);
}

extern "C" void OnHold(int) {
    SignalGuard::State* state = active.load();
    if (state == nullptr) return;
    const pthread_t self = pthread_self();
    for (unsigned i = 0; i < state->threadCount; ++i) {
        Thread& thread = state->threads[i];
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

SignalGuard::SignalGuard(Mode mode, std::size_t slots, unsigned threads)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.mode = mode;
    state.slots = std::make_unique<Slot[]>(slots);
    state.slotCount = slots;
    state.threads = std::make_unique<Thread[]>(threads);
    state.threadCount = threads;
    active.store(&state);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_mask = SetOf(mode);
    // A batch's blocking calls (a read of the list, a wait for a FIFO's reader) restart after
    // the first signal, which they then look at; a single conversion ends at once.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        const int signal = kEndSignals[i];
        sigaction(signal, nullptr, &state.previous[i]);
        // A signal the program was started with ignored (nohup, a background job) stays so.
        if (state.previous[i].sa_handler == SIG_IGN) continue;
        if (i < SignalsOf(mode)) state.installed[i] = sigaction(signal, &action, nullptr) == 0;
    }
    if (mode == Mode::kStop) {
        struct sigaction hold {};
        hold.sa_handler = OnHold;
        hold.sa_mask = SetOf(mode);
        sigaction(HoldSignal(), &hold, &state.previousHold);
    }
}

SignalGuard::~SignalGuard() {
    State& state = *state_;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        if (state.installed[i]) sigaction(kEndSignals[i], &state.previous[i], nullptr);
    }
    if (state.mode == Mode::kStop) sigaction(HoldSignal(), &state.previousHold, nullptr);
    if (state.pipeIgnored) sigaction(SIGPIPE, &state.previousPipe, nullptr);
    active.store(nullptr);
}

void SignalGuard::IgnoreBrokenPipes() {
    State& state = *state_;
    if (state.pipeIgnored) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    state.pipeIgnored = sigaction(SIGPIPE, &ignore, &state.previousPipe) == 0;
}

std::size_t SignalGuard::Reserve(std::size_t count) {
    const std::size_t first = state_->reserved;
    state_->reserved = first + count <= state_->slotCount ? first + count : state_->slotCount;
    return first;
}

void SignalGuard::Set(std::size_t slot, Removal what, const char* path, const bool* made) {
    if (slot >= state_->slotCount) return;
    Slot& entry = state_->slots[slot];
    entry.path.store(nullptr, std::memory_order_release); // never a path with another's kind
    entry.what.store(what);
    entry.made.store(made, std::memory_order_release);
    entry.path.store(path, std::memory_order_release);
}

const std::atomic<bool>& SignalGuard::stopRequested() const {
    return state_->stop;
}

int SignalGuard::firstSignal() const {
    return state_->first.load();
}

void SignalGuard::WorkerStarted(unsigned thread) {
    if (thread >= state_->threadCount) return;
    Thread& entry = state_->threads[thread];
    entry.thread = pthread_self();
    entry.active.store(true, std::memory_order_release);
}

void SignalGuard::WorkerEnding(unsigned thread) {
    if (thread >= state_->threadCount) return;
    state_->threads[thread].active.store(false);
}

void SignalGuard::SetLastWords(void (*lastWords)(void*), void* context) {
    state_->context.store(context);
    state_->lastWords.store(lastWords);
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
