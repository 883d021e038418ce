// Ctrl-C, Ctrl-Break and a closed console during a batch on Windows, what SIGINT, SIGTERM and
// SIGHUP are on POSIX (InterruptGuard.cpp). The system runs the console control handler on a
// thread of its own: the first event asks the batch to stop; a second suspends the batch's
// threads, removes the documents that wait for their commit and the temporary documents in the
// folders the workers convert into (and those folders where the batch made them, once empty),
// says the last words and ends the process with 128 + the POSIX number of the event's signal.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "output/Messages.h"
#include "system/InterruptGuard.h"
#include "system/TemporaryDocuments.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

namespace {

// A batch thread as the handler sees it.
struct Slot {
    std::atomic<HANDLE> thread{nullptr};
    std::atomic<const char*> folder{nullptr};
    std::atomic<const bool*> madeFolder{nullptr};
};

// The signal number an event stands for, as on POSIX.
int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT ? 2 : (event == CTRL_BREAK_EVENT ? 15 : 1);
}

bool Made(const bool* madeFolder) {
    return madeFolder != nullptr && *madeFolder;
}

} // namespace

struct InterruptGuard::State {
    std::unique_ptr<Slot[]> slots;
    unsigned count = 0;
    std::unique_ptr<std::atomic<const char*>[]> pending;
    std::unique_ptr<std::atomic<const bool*>[]> pendingMadeFolder;
    std::size_t pendingCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> events{0};
    std::atomic<int> first{0};
    std::atomic<void (*)(void*)> lastWords{nullptr};
    std::atomic<void*> context{nullptr};
};

namespace {

std::atomic<InterruptGuard::State*> active{nullptr};

[[noreturn]] void EndAtOnce(InterruptGuard::State& state, int signal) {
    for (unsigned i = 0; i < state.count; ++i) {
        if (const HANDLE thread = state.slots[i].thread.load(); thread != nullptr) {
            (void)SuspendThread(thread);
        }
    }
    std::error_code error;
    for (std::size_t i = 0; i < state.pendingCount; ++i) {
        const char* path = state.pending[i].load();
        if (path == nullptr) continue;
        const std::filesystem::path file = PathFromUtf8(path);
        std::filesystem::remove(file, error);
        if (Made(state.pendingMadeFolder[i].load())) {
            std::filesystem::remove(file.parent_path(), error); // only while it is empty
        }
    }
    for (unsigned i = 0; i < state.count; ++i) {
        const char* folder = state.slots[i].folder.load();
        if (folder == nullptr) continue;
        RemoveTemporaryDocuments(folder);
        if (Made(state.slots[i].madeFolder.load())) {
            std::filesystem::remove(PathFromUtf8(folder), error);
        }
    }
    if (void (*lastWords)(void*) = state.lastWords.load(); lastWords != nullptr) {
        lastWords(state.context.load());
    }
    (void)std::fputs(kMessageStart, stderr);
    (void)std::fputs("stopped at once by a second signal\n", stderr);
    (void)std::fflush(stderr);
    ExitProcess(static_cast<UINT>(128 + signal));
}

BOOL WINAPI OnEvent(DWORD event) {
    InterruptGuard::State* state = active.load();
    if (state == nullptr) return FALSE;
    const int signal = SignalOf(event);
    if (state->events.fetch_add(1) == 0) {
        state->first.store(signal);
        state->stop.store(true);
        return TRUE;
    }
    EndAtOnce(*state, signal);
}

} // namespace

InterruptGuard::InterruptGuard(unsigned threads, std::size_t pendingSlots)
    : state_(std::make_unique<State>()) {
    state_->slots = std::make_unique<Slot[]>(threads);
    state_->count = threads;
    state_->pending = std::make_unique<std::atomic<const char*>[]>(pendingSlots);
    state_->pendingMadeFolder = std::make_unique<std::atomic<const bool*>[]>(pendingSlots);
    state_->pendingCount = pendingSlots;
    for (std::size_t i = 0; i < pendingSlots; ++i) {
        state_->pending[i].store(nullptr);
        state_->pendingMadeFolder[i].store(nullptr);
    }
    active.store(state_.get());
    SetConsoleCtrlHandler(OnEvent, TRUE);
}

InterruptGuard::~InterruptGuard() {
    SetConsoleCtrlHandler(OnEvent, FALSE);
    active.store(nullptr);
    for (unsigned i = 0; i < state_->count; ++i) {
        if (const HANDLE thread = state_->slots[i].thread.exchange(nullptr); thread != nullptr) {
            CloseHandle(thread);
        }
    }
}

const std::atomic<bool>& InterruptGuard::stopRequested() const {
    return state_->stop;
}

int InterruptGuard::firstSignal() const {
    return state_->first.load();
}

void InterruptGuard::WorkerStarted(unsigned worker) {
    if (worker >= state_->count) return;
    const HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetCurrentThreadId());
    if (const HANDLE old = state_->slots[worker].thread.exchange(thread); old != nullptr) {
        CloseHandle(old);
    }
}

void InterruptGuard::WorkerEnding(unsigned worker) {
    if (worker >= state_->count) return;
    if (const HANDLE thread = state_->slots[worker].thread.exchange(nullptr); thread != nullptr) {
        CloseHandle(thread);
    }
}

void InterruptGuard::Converting(unsigned worker, const char* outputFolder, const bool* madeFolder) {
    if (worker >= state_->count) return;
    Slot& slot = state_->slots[worker];
    slot.madeFolder.store(madeFolder);
    slot.folder.store(outputFolder);
}

void InterruptGuard::Pending(std::size_t slot, const char* temporaryPath, const bool* madeFolder) {
    if (slot >= state_->pendingCount) return;
    state_->pendingMadeFolder[slot].store(madeFolder);
    state_->pending[slot].store(temporaryPath);
}

void InterruptGuard::SetLastWords(void (*lastWords)(void*), void* context) {
    state_->context.store(context);
    state_->lastWords.store(lastWords);
}

// The console's events come on a thread of their own: nothing to hold.
InterruptGuard::Hold::Hold() = default;
InterruptGuard::Hold::~Hold() = default;

} // namespace talvxml::cli
