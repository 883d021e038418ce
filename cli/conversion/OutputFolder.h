// The output folder of `talvxml convert`: made with its missing parents, and taken away again
// when the conversion fails or a signal (Ctrl-C, a kill, a hang-up, a closed pipe) ends it, so
// that neither leaves a folder behind, nor a document that waits under its temporary name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace talvxml::cli {

class OutputFolder {
public:
    // While the object lives, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (those not ignored
    // when the program started; on Windows Ctrl-C, Ctrl-Break and closing the console) remove the
    // folders it made, innermost first and each only while it is empty, before the process ends
    // by the signal as it would have (EndingSignals.h). One object at a time.
    OutputFolder();
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes `folder` and whichever of its parents are missing. Returns "" or, after taking back
    // what it made, why it cannot: "cannot create output folder '<folder>': <reason>".
    std::string Make(const std::filesystem::path& folder);
    // Removes the folders that Make made, innermost first, each only while it is empty.
    void RemoveMade();

    // While set, a signal also removes the file `path` (a document that waits to be checked),
    // before the folders. An empty path sets none.
    void RemoveOnSignal(const std::string& path);

private:
    std::vector<std::filesystem::path> made_; // outermost first
    std::filesystem::path pendingFile_;
};

} // namespace talvxml::cli
