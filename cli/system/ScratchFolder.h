// A private folder that the checker's temporary folders go into while a command checks
// documents (--verify): the system's temporary folder (TMPDIR) points there while it lives, and a
// signal that ends the command removes it with what it holds, so that a conversion of the checker
// stopped half-way leaves no folder in TMPDIR. ScratchFolder.cpp on POSIX; on Windows
// (ScratchFolderWin32.cpp) it makes nothing and the checker's folders go where they go.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "system/Signals.h"

namespace talvxml::cli {

class ScratchFolder {
public:
    // The slots of `guard` it takes.
    static constexpr std::size_t kSlots = 1;

    // Makes "talvxml-XXXXXX" (mode 0700) in the temporary folder, points TMPDIR to it and
    // registers it with `guard` (Removal::kPrivateFolder). Where it cannot be made, TMPDIR stays
    // as it is and the checker says why it cannot make its own. Before threads start: it sets
    // the environment.
    explicit ScratchFolder(SignalGuard& guard);
    // TMPDIR as it was; the folder removed.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, or "" when none could be made.
    const std::string& path() const { return path_; }

private:
    SignalGuard& guard_;
    std::size_t slot_;
    std::string path_;
    std::optional<std::string> before_; // TMPDIR before, when it was set
};

} // namespace talvxml::cli
