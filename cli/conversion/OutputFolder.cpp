// Making the output folder one level at a time, registering each level before it is made with the
// handler of the signals that end the program (Signals.h).
#include "conversion/OutputFolder.h"

#include <cstddef>
#include <system_error>

#include "system/Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

namespace {
// The folders made, the waiting document, the folder written into, the checker's scratch.
constexpr std::size_t kSlots = OutputFolder::kMostFolders + 2 + ScratchFolder::kSlots;
} // namespace

OutputFolder::OutputFolder(bool verify)
    : guard_(SignalGuard::Mode::kEnd, kSlots),
      folderSlots_(guard_.Reserve(kMostFolders)),
      pendingSlot_(guard_.Reserve(1)),
      writingSlot_(guard_.Reserve(1)) {
    made_.reserve(kMostFolders); // the paths never move while the handler may read them
    if (verify) scratch_.emplace(guard_);
}

OutputFolder::~OutputFolder() = default;

void OutputFolder::RemoveOnSignal(const std::string& path) {
    guard_.Unset(pendingSlot_); // before the path changes
    pendingFile_ = path;
    if (!path.empty()) guard_.Set(pendingSlot_, Removal::kFile, pendingFile_.c_str());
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
    if (made_.size() + missing.size() > kMostFolders) {
        error = std::make_error_code(std::errc::filename_too_long);
        missing.clear();
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made_.push_back(Utf8FromPath(*it));
        const std::size_t slot = folderSlots_ + made_.size() - 1;
        guard_.Set(slot, Removal::kEmptyFolder, made_.back().c_str());
        if (!fs::create_directory(*it, error)) {
            // Not made by this run (another process was quicker), or not made at all.
            guard_.Unset(slot);
            made_.pop_back();
        }
        if (error) break;
    }
    if (!error && !fs::is_directory(folder, error) && !error) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error) {
        // A document being written there under its temporary name (where the file system makes
        // no unnamed files) is this process's own.
        guard_.Unset(writingSlot_);
        folder_ = Utf8FromPath(folder);
        guard_.Set(writingSlot_, Removal::kOwnTemporaryDocuments, folder_.c_str());
        return "";
    }
    RemoveMade();
    return "cannot create output folder '" + Utf8FromPath(folder) + "': " + error.message();
}

void OutputFolder::RemoveMade() {
    for (std::size_t i = made_.size(); i > 0; --i) {
        guard_.Unset(folderSlots_ + i - 1);
        std::error_code error;
        fs::remove(PathFromUtf8(made_[i - 1]), error); // an empty folder only: another's stays
    }
    made_.clear();
}

} // namespace talvxml::cli
