// What SignalGuard's handlers read, shared by the POSIX and the Windows handlers (SignalsPosix.cpp,
// SignalsWin32.cpp): the registry's slots, the stop, the last words; and the order of the
// removals. Everything a handler reads is an atomic or fixed before the handler is installed.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "system/Signals.h"

namespace talvxml::cli {

// One registered path.
struct RegisteredRemoval {
    std::atomic<const char*> path{nullptr};
    std::atomic<Removal> what{Removal::kFile};
    std::atomic<const bool*> made{nullptr};
#ifdef _WIN32
    // The path as the handler opens it, made when it is set (StoreSystemPath): its NT form
    // ("\??\C:\..."), so that the handler converts nothing. Two texts, taken in turn, so that
    // the one published stays as it is while the next is made.
    std::atomic<const wchar_t*> systemPath{nullptr};
    std::wstring systemText[2];
    unsigned nextText = 0;
#endif

    // Whether its folder may go: always, or while the command made it.
    bool FolderMayGo() const {
        const bool* folderMade = made.load(std::memory_order_acquire);
        return folderMade == nullptr || *folderMade;
    }
};

struct SignalGuard::State {
    Mode mode = Mode::kEnd;
    std::unique_ptr<RegisteredRemoval[]> slots;
    std::size_t slotCount = 0;
    std::size_t reserved = 0;
    unsigned threadCount = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> signals{0};
    std::atomic<int> first{0};
    std::atomic<void (*)(void*)> lastWords{nullptr};
    std::atomic<void*> context{nullptr};
    // The system's own: the threads, the handlers put back at the end. Made by the guard's
    // constructor of each system, and deleted with the state.
    struct System;
    System* system = nullptr;

    State(Mode guardMode, std::size_t slotsWanted, unsigned threads)
        : mode(guardMode),
          slots(std::make_unique<RegisteredRemoval[]>(slotsWanted)),
          slotCount(slotsWanted),
          threadCount(threads) {}
    ~State(); // where System is known: deletes it
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // A stop signal `signal` came: true for the first, which asks to stop.
    bool FirstStop(int signal) {
        if (signals.fetch_add(1) != 0) return false;
        first.store(signal);
        stop.store(true);
        return true;
    }
    void SayLastWords() const {
        if (void (*said)(void*) = lastWords.load(); said != nullptr) said(context.load());
    }
};

// Makes the system's own form of the path just set in `slot` (on POSIX none is needed). On the
// thread that sets it, before the path is published.
void StoreSystemPath(RegisteredRemoval& slot, const char* path);

// Every removal the registry of `state` holds, kind by kind: the files and this process's own
// temporary documents, then the private folders, then the folders, innermost first (the reverse
// order of the slots). `remove` makes each: File, OwnTemporaryDocuments, PrivateFolder,
// EmptyFolder and FolderOfFile, each given the slot (whose path is set).
template <class Remover>
void RemoveRegistered(const SignalGuard::State& state, Remover& remove) {
    const auto each = [&state](auto&& act) {
        for (std::size_t i = 0; i < state.slotCount; ++i) {
            const RegisteredRemoval& slot = state.slots[i];
            if (slot.path.load(std::memory_order_acquire) != nullptr) act(slot, slot.what.load());
        }
    };
    each([&remove](const RegisteredRemoval& slot, Removal what) {
        if (what == Removal::kFile) remove.File(slot);
        if (what == Removal::kOwnTemporaryDocuments) remove.OwnTemporaryDocuments(slot);
    });
    each([&remove](const RegisteredRemoval& slot, Removal what) {
        if (what == Removal::kPrivateFolder) remove.PrivateFolder(slot);
    });
    for (std::size_t i = state.slotCount; i > 0; --i) {
        const RegisteredRemoval& slot = state.slots[i - 1];
        if (slot.path.load(std::memory_order_acquire) == nullptr || !slot.FolderMayGo()) continue;
        const Removal what = slot.what.load();
        const bool made = slot.made.load() != nullptr;
        if (what == Removal::kEmptyFolder || (what == Removal::kOwnTemporaryDocuments && made)) {
            remove.EmptyFolder(slot);
        } else if (what == Removal::kFile && made) {
            remove.FolderOfFile(slot);
        }
    }
}

} // namespace talvxml::cli
