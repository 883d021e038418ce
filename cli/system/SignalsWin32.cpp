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

#include "output/Messages.h"
#include "system/SignalState.h"
#include "system/Signals.h"
#include "system/TemporaryDocuments.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

namespace {

// The signal number an event stands for, as on POSIX.
int SignalOf(DWORD event) {
    return event == CTRL_C_EVENT ? 2 : (event == CTRL_BREAK_EVENT ? 15 : 1);
}

} // namespace

struct SignalGuard::State::System {
    std::unique_ptr<std::atomic<HANDLE>[]> threads;
    std::mutex removing; // one handler's removals at a time
};

namespace {

std::atomic<SignalGuard::State*> active{nullptr};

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

// The removals as Windows makes them (the handler runs on a thread of its own: it may allocate).
struct Remover {
    const SignalGuard::State& state;
    std::error_code error;

    void File(const char* path) {
        const std::filesystem::path file = PathFromUtf8(path);
        std::filesystem::path moved;
        std::filesystem::remove(MoveOutOfFolders(state, file, moved) ? moved : file, error);
    }
    static void OwnTemporaryDocuments(const char* folder) { RemoveOwnTemporaryDocuments(folder); }
    void PrivateFolder(const char* path) { std::filesystem::remove_all(PathFromUtf8(path), error); }
    void EmptyFolder(const char* path) { std::filesystem::remove(PathFromUtf8(path), error); }
    void FolderOfFile(const char* path) {
        std::filesystem::remove(PathFromUtf8(path).parent_path(), error);
    }
};

void RemoveAll(SignalGuard::State& state) {
    const std::lock_guard<std::mutex> hold(state.system->removing);
    Remover remover{state, {}};
    RemoveRegistered(state, remover);
}

[[noreturn]] void StopAtOnce(SignalGuard::State& state, int signal) {
    for (unsigned i = 0; i < state.threadCount; ++i) {
        if (const HANDLE thread = state.system->threads[i].load(); thread != nullptr) {
            (void)SuspendThread(thread);
        }
    }
    RemoveAll(state);
    state.SayLastWords();
    (void)std::fputs(kMessageStart, stderr);
    (void)std::fputs("stopped at once by a second signal\n", stderr);
    (void)std::fflush(stderr);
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
        RemoveAll(*state);
        return FALSE; // the next handler, at last the system's, ends the process
    }
    const int signal = SignalOf(event);
    if (state->FirstStop(signal)) return TRUE;
    StopAtOnce(*state, signal);
}

} // namespace

SignalGuard::State::~State() {
    delete system;
}

SignalGuard::SignalGuard(Mode mode, std::size_t slots, unsigned threads)
    : state_(std::make_unique<State>(mode, slots, threads)) {
    state_->system = new State::System();
    state_->system->threads = std::make_unique<std::atomic<HANDLE>[]>(threads);
    for (unsigned i = 0; i < threads; ++i) state_->system->threads[i].store(nullptr);
    active.store(state_.get());
    SetConsoleCtrlHandler(OnEvent, TRUE);
}

SignalGuard::~SignalGuard() {
    SetConsoleCtrlHandler(OnEvent, FALSE);
    {
        // A handler that runs now ends before the state goes.
        const std::lock_guard<std::mutex> hold(state_->system->removing);
        active.store(nullptr);
    }
    for (unsigned i = 0; i < state_->threadCount; ++i) {
        if (const HANDLE thread = state_->system->threads[i].exchange(nullptr); thread != nullptr) {
            CloseHandle(thread);
        }
    }
}

void SignalGuard::WorkerStarted(unsigned thread) {
    if (thread >= state_->threadCount) return;
    const HANDLE handle = OpenThread(THREAD_SUSPEND_RESUME, FALSE, GetCurrentThreadId());
    if (const HANDLE old = state_->system->threads[thread].exchange(handle); old != nullptr) {
        CloseHandle(old);
    }
}

void SignalGuard::WorkerEnding(unsigned thread) {
    if (thread >= state_->threadCount) return;
    if (const HANDLE handle = state_->system->threads[thread].exchange(nullptr);
        handle != nullptr) {
        CloseHandle(handle);
    }
}

void SignalGuard::IgnoreBrokenPipes() {}

} // namespace talvxml::cli
