// The ending and stopping events on Windows: a console control handler for Ctrl-C, Ctrl-Break and
// a closed console (and the log-off and shut-down events a service gets), what SIGINT, SIGTERM
// and SIGHUP are on POSIX (Signals.cpp). The system runs it on a thread of its own while the
// program goes on. For a single conversion it makes the removals and hands the event on, and the
// system's own handler ends the process as it would have (STATUS_CONTROL_C_EXIT). For a batch the
// first event asks it to stop; a second suspends the threads made known, makes the removals,
// says the last words and ends the process with 128 + the POSIX number of the event's signal.
// A program started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP) gets no Ctrl-C event. Nothing
// runs when the process is terminated (TerminateProcess, taskkill /F), as nothing runs on POSIX
// for SIGKILL.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "system/Signals.h"
#include "system/TemporaryDocuments.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

int ExitCodeOfSignal(int signal) {
    return 128 + signal;
}

std::string SignalName(int signal) {
    if (signal == 2) return "SIGINT";
    if (signal == 15) return "SIGTERM";
    if (signal == 1) return "SIGHUP";
    return "signal " + std::to_string(signal);
}

namespace {

// One registered path.
struct Slot {
    std::atomic<const char*> path{nullptr};
    std::atomic<Removal> what{Removal::kFile};
    std::atomic<const bool*> made{nullptr};
};

// The signal number an event stands for, as on POSIX.
int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT ? 2 : (event == CTRL_BREAK_EVENT ? 15 : 1);
}

} // namespace

struct SignalGuard::State {
    Mode mode = Mode::kEnd;
    std::unique_ptr<Slot[]> slots;
    std::size_t slotCount = 0;
    std::size_t reserved = 0;
    std::unique_ptr<std::atomic<HANDLE>[]> threads;
    unsigned threadCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> events{0};
    std::atomic<int> first{0};
    std::atomic<void (*)(void*)> lastWords{nullptr};
    std::atomic<void*> context{nullptr};
    std::mutex removing; // one handler's removals at a time
};

namespace {

std::atomic<SignalGuard::State*> active{nullptr};

bool MayRemoveFolder(const Slot& slot) {
    const bool* made = slot.made.load();
    return made == nullptr || *made;
}

// `file` moved beside the outermost folder registered for removal: a file that the checker still
// has open is only marked for removal and keeps its name until the process has ended, and would
// keep its folder from being removed. False when it stays where it is.
bool MoveOutOfFolders(const SignalGuard::State& state, const std::filesystem::path& file,
                      std::filesystem::path& moved) {
    for (std::size_t i = 0; i < state.slotCount; ++i) {
        const char* path = state.slots[i].path.load();
        if (path == nullptr || state.slots[i].what.load() != Removal::kEmptyFolder) continue;
        moved = PathFromUtf8(path).parent_path() / file.filename();
        return MoveFileExW(file.c_str(), moved.c_str(), 0) != 0;
    }
    return false;
}

void RemoveRegistered(SignalGuard::State& state) {
    const std::lock_guard<std::mutex> hold(state.removing);
    std::error_code error;
    for (std::size_t i = 0; i < state.slotCount; ++i) {
        const Slot& slot = state.slots[i];
        const char* path = slot.path.load();
        if (path == nullptr) continue;
        switch (slot.what.load()) {
        case Removal::kFile: {
            const std::filesystem::path file = PathFromUtf8(path);
            std::filesystem::path moved;
            std::filesystem::remove(MoveOutOfFolders(state, file, moved) ? moved : file, error);
            break;
        }
        case Removal::kOwnTemporaryDocuments: RemoveOwnTemporaryDocuments(path); break;
        case Removal::kPrivateFolder: std::filesystem::remove_all(PathFromUtf8(path), error); break;
        case Removal::kEmptyFolder: break;
        }
    }
    for (std::size_t i = state.slotCount; i > 0; --i) {
        const Slot& slot = state.slots[i - 1];
        const char* path = slot.path.load();
        if (path == nullptr || !MayRemoveFolder(slot)) continue;
        const Removal what = slot.what.load();
        if (what == Removal::kEmptyFolder ||
            (what == Removal::kOwnTemporaryDocuments && slot.made.load() != nullptr)) {
            std::filesystem::remove(PathFromUtf8(path), error); // only while it is empty
        } else if (what == Removal::kFile && slot.made.load() != nullptr) {
            std::filesystem::remove(PathFromUtf8(path).parent_path(), error);
        }
    }
}

[[noreturn]] void StopAtOnce(SignalGuard::State& state, int signal) {
    for (unsigned i = 0; i < state.threadCount; ++i) {
        if (const HANDLE thread = state.threads[i].load(); thread != nullptr) {
            (void)SuspendThread(thread);
        }
    }
    RemoveRegistered(state);
    if (void (*lastWords)(void*) = state.lastWords.load(); lastWords != nullptr) {
        lastWords(state.context.load());
    }
    std::fputs("talvxml: stopped at once by a second signal\n", stderr);
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(ExitCodeOfSignal(signal)));
}

BOOL WINAPI OnEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    SignalGuard::State* state = active.load();
    if (state == nullptr) return FALSE;
    if (state->mode == SignalGuard::Mode::kEnd) {
        RemoveRegistered(*state);
        return FALSE; // the next handler, at last the system's, ends the process
    }
    const int signal = SignalOf(event);
    if (state->events.fetch_add(1) == 0) {
        state->first.store(signal);
        state->stop.store(true);
        return TRUE;
    }
    StopAtOnce(*state, signal);
}

} // namespace

SignalGuard::SignalGuard(Mode mode, std::size_t slots, unsigned threads)
    : state_(std::make_unique<State>()) {
    state_->mode = mode;
    state_->slots = std::make_unique<Slot[]>(slots);
    state_->slotCount = slots;
    state_->threads = std::make_unique<std::atomic<HANDLE>[]>(threads);
    state_->threadCount = threads;
    for (unsigned i = 0; i < threads; ++i) state_->threads[i].store(nullptr);
    active.store(state_.get());
    SetConsoleCtrlHandler(OnEvent, TRUE);
}

SignalGuard::~SignalGuard() {
    SetConsoleCtrlHandler(OnEvent, FALSE);
    {
        // A handler that runs now ends before the state goes.
        const std::lock_guard<std::mutex> hold(state_->removing);
        active.store(nullptr);
    }
    for (unsigned i = 0; i < state_->threadCount; ++i) {
        if (const HANDLE thread = state_->threads[i].exchange(nullptr); thread != nullptr) {
            CloseHandle(thread);
        }
    }
}

std::size_t SignalGuard::Reserve(std::size_t count) {
    const std::size_t first = state_->reserved;
    state_->reserved = first + count <= state_->slotCount ? first + count : state_->slotCount;
    return first;
}

void SignalGuard::Set(std::size_t slot, Removal what, const char* path, const bool* made) {
    if (slot >= state_->slotCount) return;
    Slot& entry = state_->slots[slot];
    entry.path.store(nullptr);
    entry.what.store(what);
    entry.made.store(made);
    entry.path.store(path);
}

const std::atomic<bool>& SignalGuard::stopRequested() const {
    return state_->stop;
}

int SignalGuard::firstSignal() const {
    return state_->first.load();
}

void SignalGuard::WorkerStarted(unsigned thread) {
    if (thread >= state_->threadCount) return;
    const HANDLE handle = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetCurrentThreadId());
    if (const HANDLE old = state_->threads[thread].exchange(handle); old != nullptr) {
        CloseHandle(old);
    }
}

void SignalGuard::WorkerEnding(unsigned thread) {
    if (thread >= state_->threadCount) return;
    if (const HANDLE handle = state_->threads[thread].exchange(nullptr); handle != nullptr) {
        CloseHandle(handle);
    }
}

void SignalGuard::SetLastWords(void (*lastWords)(void*), void* context) {
    state_->context.store(context);
    state_->lastWords.store(lastWords);
}

void SignalGuard::IgnoreBrokenPipes() {}

// The console's events come on a thread of their own: nothing to hold.
SignalGuard::Hold::Hold() = default;
SignalGuard::Hold::~Hold() = default;

} // namespace talvxml::cli
