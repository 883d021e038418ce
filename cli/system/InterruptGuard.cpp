// The interrupt handlers: an atomic flag for the first signal; for the second, the workers held
// with a signal of their own, their temporary documents unlinked, and _exit.
#include "system/InterruptGuard.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "output/Messages.h"
#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

namespace {
// The signals that stop a batch: Ctrl-C, a kill, and the hang-up of the terminal or session that
// started it.
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};
} // namespace

namespace {

// A worker as the handlers see it.
struct Slot {
    std::atomic<bool> active{false}; // `thread` is set and the worker runs
    pthread_t thread{};
    std::atomic<const char*> folder{nullptr};
    std::atomic<const bool*> madeFolder{nullptr};
    std::atomic<bool> held{false};
    bool signalled = false; // by the second signal's handler, which alone reads it
};

// The signal that holds a worker (its handler never returns; _exit ends it).
int HoldSignal() {
    return SIGRTMIN;
}

// How long a second signal waits for the workers to be held; a worker in a long system call
// (a flush to disk) is held when the call returns.
constexpr long kHoldWaitMilliseconds = 2000;

} // namespace

struct InterruptGuard::State {
    std::unique_ptr<Slot[]> slots;
    unsigned count = 0;
    std::unique_ptr<std::atomic<const char*>[]> pending;
    std::unique_ptr<std::atomic<const bool*>[]> pendingMadeFolder;
    std::size_t pendingCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> signals{0};
    std::atomic<int> first{0};
    std::atomic<void (*)(void*)> lastWords{nullptr};
    std::atomic<void*> context{nullptr};
    std::array<struct sigaction, kStopSignals.size()> previousStop{};
    struct sigaction previousHold {};
};

namespace {

std::atomic<InterruptGuard::State*> active{nullptr};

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

bool Made(const bool* madeFolder) {
    return madeFolder != nullptr && *madeFolder;
}

// Removes the folder that holds the file `path`, when it is empty (rmdir fails otherwise).
// Allocates nothing.
void RemoveFolderOf(const char* path) {
    static char folder[4096];
    const std::size_t length = std::strlen(path);
    if (length >= sizeof folder) return;
    std::memcpy(folder, path, length + 1);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr || slash == folder) return;
    *slash = '\0';
    rmdir(folder);
}

[[noreturn]] void EndAtOnce(InterruptGuard::State& state, int signal) {
    const pthread_t self = pthread_self();
    for (unsigned i = 0; i < state.count; ++i) {
        Slot& slot = state.slots[i];
        if (slot.active.load(std::memory_order_acquire) && !pthread_equal(slot.thread, self)) {
            slot.signalled = pthread_kill(slot.thread, HoldSignal()) == 0;
        }
    }
    for (long waited = 0; waited < kHoldWaitMilliseconds; ++waited) {
        bool all = true;
        for (unsigned i = 0; i < state.count; ++i) {
            const Slot& slot = state.slots[i];
            if (slot.signalled && slot.active.load() && !slot.held.load()) all = false;
        }
        if (all) break;
        Nap();
    }
    for (std::size_t i = 0; i < state.pendingCount; ++i) {
        const char* path = state.pending[i].load(std::memory_order_acquire);
        if (path == nullptr) continue;
        unlink(path);
        if (Made(state.pendingMadeFolder[i].load())) RemoveFolderOf(path);
    }
    // A document may have been named in the instant before its worker was held.
    for (unsigned i = 0; i < state.count; ++i) {
        const char* folder = state.slots[i].folder.load(std::memory_order_acquire);
        if (folder == nullptr) continue;
        RemoveTemporaryDocuments(folder);
        if (Made(state.slots[i].madeFolder.load())) rmdir(folder);
    }
    if (void (*lastWords)(void*) = state.lastWords.load(); lastWords != nullptr) {
        lastWords(state.context.load());
    }
    static const char message[] = "stopped at once by a second signal\n";
    PutAll(STDERR_FILENO, kMessageStart, sizeof kMessageStart - 1);
    PutAll(STDERR_FILENO, message, sizeof message - 1);
    _exit(128 + signal);
}

extern "C" void OnInterrupt(int signal) {
    InterruptGuard::State* state = active.load();
    if (state == nullptr) return;
    if (state->signals.fetch_add(1) == 0) {
        state->first.store(signal);
        state->stop.store(true);
        return;
    }
    EndAtOnce(*state, signal);
}

extern "C" void OnHold(int) {
    InterruptGuard::State* state = active.load();
    if (state == nullptr) return;
    const pthread_t self = pthread_self();
    for (unsigned i = 0; i < state->count; ++i) {
        Slot& slot = state->slots[i];
        if (slot.active.load(std::memory_order_acquire) && pthread_equal(slot.thread, self)) {
            slot.held.store(true);
            for (;;) pause();
        }
    }
}

void Install(int signal, void (*handler)(int), bool restart, struct sigaction& previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
    action.sa_flags = restart ? SA_RESTART : 0;
    sigaction(signal, &action, &previous);
}

} // namespace

InterruptGuard::InterruptGuard(unsigned threads, std::size_t pendingSlots)
    : state_(std::make_unique<State>()) {
    state_->slots = std::make_unique<Slot[]>(threads);
    state_->count = threads;
    state_->pending = std::make_unique<std::atomic<const char*>[]>(pendingSlots);
    state_->pendingCount = pendingSlots;
    state_->pendingMadeFolder = std::make_unique<std::atomic<const bool*>[]>(pendingSlots);
    for (std::size_t i = 0; i < pendingSlots; ++i) {
        state_->pending[i].store(nullptr);
        state_->pendingMadeFolder[i].store(nullptr);
    }
    active.store(state_.get());
    Install(HoldSignal(), OnHold, false, state_->previousHold);
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        Install(kStopSignals[i], OnInterrupt, true, state_->previousStop[i]);
    }
}

InterruptGuard::~InterruptGuard() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        sigaction(kStopSignals[i], &state_->previousStop[i], nullptr);
    }
    sigaction(HoldSignal(), &state_->previousHold, nullptr);
    active.store(nullptr);
}

const std::atomic<bool>& InterruptGuard::stopRequested() const {
    return state_->stop;
}

int InterruptGuard::firstSignal() const {
    return state_->first.load();
}

void InterruptGuard::WorkerStarted(unsigned worker) {
    if (worker >= state_->count) return;
    Slot& slot = state_->slots[worker];
    slot.thread = pthread_self();
    slot.active.store(true, std::memory_order_release);
}

void InterruptGuard::WorkerEnding(unsigned worker) {
    if (worker >= state_->count) return;
    state_->slots[worker].active.store(false);
}

void InterruptGuard::Converting(unsigned worker, const char* outputFolder, const bool* madeFolder) {
    if (worker >= state_->count) return;
    Slot& slot = state_->slots[worker];
    slot.madeFolder.store(madeFolder, std::memory_order_release);
    slot.folder.store(outputFolder, std::memory_order_release);
}

void InterruptGuard::Pending(std::size_t slot, const char* temporaryPath, const bool* madeFolder) {
    if (slot >= state_->pendingCount) return;
    state_->pendingMadeFolder[slot].store(madeFolder, std::memory_order_release);
    state_->pending[slot].store(temporaryPath, std::memory_order_release);
}

void InterruptGuard::SetLastWords(void (*lastWords)(void*), void* context) {
    state_->context.store(context);
    state_->lastWords.store(lastWords);
}

InterruptGuard::Hold::Hold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int stop : kStopSignals) sigaddset(&held, stop);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptGuard::Hold::~Hold() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace talvxml::cli
