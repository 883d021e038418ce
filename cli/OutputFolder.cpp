// Making the output folder one level at a time, remembering each level made.
#include "OutputFolder.h"

#include <system_error>

#include "Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

std::string OutputFolder::Make(const fs::path& folder) {
    // The missing folders, from `folder` outwards.
    std::vector<fs::path> missing;
    std::error_code error;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (fs::exists(fs::symlink_status(at, error))) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it, error)) made_.push_back(*it);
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
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code error;
        fs::remove(*it, error); // an empty folder only: what another process put there stays
    }
    made_.clear();
}

} // namespace talvxml::cli
