// The output folder of `talvxml convert`: made with its missing parents, and taken away again
// when the conversion fails or a signal (Ctrl-C, a kill, a hang-up, Ctrl-\, a closed pipe) ends
// it, so that neither leaves a folder behind, nor a document that waits under its temporary name,
// nor a temporary folder of the checker's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "system/ScratchFolder.h"
#include "system/Signals.h"

namespace talvxml::cli {

class OutputFolder {
public:
    // The most folders that Make makes.
    static constexpr std::size_t kMostFolders = 256;

    // While the object lives, the signals that end the program (SignalGuard::Mode::kEnd; on
    // Windows Ctrl-C, Ctrl-Break and closing the console) remove what it registered: the
    // document that waits to be checked, the temporary documents this process writes into the
    // folder, the checker's temporary folders (with `verify`), and the folders it made,
    // innermost first and each only while it is empty; then the process ends by the signal as
    // it would have. One object at a time.
    explicit OutputFolder(bool verify = false);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes `folder` (UTF-8, any spelling the system takes) and whichever of its parents are
    // missing, through the file-system seam. Returns "" or, after taking back what it made, why
    // it cannot: "cannot create output folder '<folder>': <reason>", in the system's words.
    std::string Make(const std::string& folder);
    // Removes the folders that Make made, innermost first, each only while it is empty.
    void RemoveMade();

    // While set, a signal also removes the file `path` (a document that waits to be checked).
    // An empty path sets none.
    void RemoveOnSignal(const std::string& path);

private:
    SignalGuard guard_;
    std::size_t folderSlots_; // kMostFolders slots: the folders made, outermost first
    std::size_t pendingSlot_;
    std::size_t writingSlot_; // the folder, for the document being written in it
    std::vector<std::string> made_;
    std::string pendingFile_;
    std::string folder_;
    std::optional<ScratchFolder> scratch_;
};

} // namespace talvxml::cli
