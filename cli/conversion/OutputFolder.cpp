// Making the output folder one level at a time, remembering each level made, also for the
// handler of the signals that end the program (EndingSignals.h).
#include "conversion/OutputFolder.h"

#include <cstddef>
#include <system_error>

#include "system/EndingSignals.h"
#include "system/Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

OutputFolder::OutputFolder() {
    made_.reserve(ending::kMostFolders); // the paths never move while the handler may read them
    ending::Install();
}

OutputFolder::~OutputFolder() {
    ending::Restore();
}

void OutputFolder::RemoveOnSignal(const std::string& path) {
    ending::PublishPending(nullptr); // before the path changes
    pendingFile_ = PathFromUtf8(path);
    if (!path.empty()) ending::PublishPending(&pendingFile_);
}

std::string OutputFolder::Make(const fs::path& folder) {
    // The missing folders, from `folder` outwards.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error))) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    if (made_.size() + missing.size() > ending::kMostFolders) {
        error = std::make_error_code(std::errc::filename_too_long);
        missing.clear();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made_.push_back(*it);
        ending::PublishFolder(made_.size() - 1, made_.back());
        ending::SetFolderCount(made_.size());
        if (!fs::create_directory(*it, error)) {
            // Not made by this run (another process was quicker), or not made at all.
            ending::SetFolderCount(made_.size() - 1);
            made_.pop_back();
        }
        if (error) break;
    }
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) return "";
    RemoveMade();
    return "cannot create output folder '" + Utf8FromPath(folder) + "': " + error.message();
}

void OutputFolder::RemoveMade() {
    ending::SetFolderCount(0);
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code error;
        fs::remove(*it, error); // an empty folder only: what another process put there stays
    }
    made_.clear();
}

} // namespace talvxml::cli
