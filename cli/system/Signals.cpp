// What the POSIX and the Windows SignalGuard share: the exit code and names of signals, and the
// registry's slots and the stop as the command's own threads set and read them.
#include "system/Signals.h"

#include <csignal>

#include "system/SignalState.h"

namespace talvxml::cli {

int ExitCodeOfSignal(int signal) {
    return 128 + signal;
}

std::string SignalName(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    // Windows' events stand for the POSIX numbers (1 a closed console, as a hang-up).
    if (signal == 1) return "SIGHUP";
#ifdef SIGQUIT
    if (signal == SIGQUIT) return "SIGQUIT";
#endif
#ifdef SIGPIPE
    if (signal == SIGPIPE) return "SIGPIPE";
#endif
    return "signal " + std::to_string(signal);
}

std::size_t SignalGuard::Reserve(std::size_t count) {
    const std::size_t first = state_->reserved;
    state_->reserved = first + count <= state_->slotCount ? first + count : state_->slotCount;
    return first;
}

void SignalGuard::Set(std::size_t slot, Removal what, const char* path, const bool* made) {
    if (slot >= state_->slotCount) return;
    RegisteredRemoval& entry = state_->slots[slot];
    entry.path.store(nullptr, std::memory_order_release); // never a path with another's kind
    entry.what.store(what);
    entry.made.store(made, std::memory_order_release);
    if (path != nullptr) StoreSystemPath(entry, path);
    entry.path.store(path, std::memory_order_release);
}

const std::atomic<bool>& SignalGuard::stopRequested() const {
    return state_->stop;
}

int SignalGuard::firstSignal() const {
    return state_->first.load();
}

void SignalGuard::SetLastWords(void (*lastWords)(void*), void* context) {
    state_->context.store(context);
    state_->lastWords.store(lastWords);
}

} // namespace talvxml::cli
