// A private folder that the checker's temporary folders go into while a command checks
// documents (--verify): the system's temporary folder (TMPDIR on POSIX, TMP on Windows) points
// there while it lives, and a signal or console event that ends the command removes it with what
// it holds, so that a conversion of the checker stopped half-way leaves no folder and no copy of
// a document in the temporary folder. ScratchFolder.cpp holds what both systems share,
// ScratchFolderPosix.cpp and ScratchFolderWin32.cpp the system's calls.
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

    // Makes "talvxml-..." (see scratch::MakePrivateFolder), points the temporary
    // folder's variable to it and registers it with `guard` (Removal::kPrivateFolder). Where it
    // cannot be made, the variable stays as it is and the checker says why it cannot make its
    // own. Before threads start: it sets the environment.
    explicit ScratchFolder(SignalGuard& guard);
    // The variable as it was; the folder removed with what it holds.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, or "" when none could be made.
    const std::string& path() const { return path_; }

private:
    SignalGuard& guard_;
    std::size_t slot_;
    std::string path_;
    std::optional<std::string> before_; // the variable before, when it was set
};

// The system's half.
namespace scratch {

// A new private folder "talvxml-<random>" in the system's temporary folder: mode 0700 on POSIX
// (mkdtemp); on Windows in the user's own temporary folder (GetTempPathW), whose permissions it
// takes, and short enough for the checker to take it as its temporary folder (MAX_PATH). "" when
// none can be made.
std::string MakePrivateFolder();
// The temporary folder's variable (TMPDIR, TMP), when it is set.
std::optional<std::string> TemporaryFolderVariable();
// Sets the variable to `value`, or unsets it.
void SetTemporaryFolderVariable(const std::optional<std::string>& value);

} // namespace scratch

} // namespace talvxml::cli
