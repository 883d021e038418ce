// Making the output folder one level at a time through the file-system seam, registering each
// level before it is made with the handler of the signals that end the program (Signals.h).
#include "conversion/OutputFolder.h"

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "platform/FileSystem.h"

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

std::string OutputFolder::Make(const std::string& folder) {
    // The missing folders, outermost first (on Windows in their extended form).
    std::vector<std::string> missing;
    std::error_code error = sys::MissingFolders(folder, missing);
    if (!error && made_.size() + missing.size() > kMostFolders) {
        error = sys::ErrnoError(ENAMETOOLONG);
    }
    for (std::size_t i = 0; !error && i < missing.size(); ++i) {
        made_.push_back(missing[i]);
        const std::size_t slot = folderSlots_ + made_.size() - 1;
        guard_.Set(slot, Removal::kEmptyFolder, made_.back().c_str());
        error = sys::MakeFolder(made_.back());
        if (error) {
            // Not made by this run (another process was quicker), or not made at all.
            guard_.Unset(slot);
            made_.pop_back();
            if (error == std::errc::file_exists) error.clear();
        }
    }
    sys::FileStatus status;
    if (!error) error = sys::Status(folder, status);
    if (!error && status.kind != sys::FileKind::kFolder) error = sys::ErrnoError(ENOTDIR);
    if (!error) {
        // A document being written there under its temporary name (where the file system makes
        // no unnamed files) is this process's own.
        guard_.Unset(writingSlot_);
        folder_ = folder;
        guard_.Set(writingSlot_, Removal::kOwnTemporaryDocuments, folder_.c_str());
        return "";
    }
    RemoveMade();
    return "cannot create output folder '" + folder + "': " + error.message();
}

void OutputFolder::RemoveMade() {
    for (std::size_t i = made_.size(); i > 0; --i) {
        guard_.Unset(folderSlots_ + i - 1);
        (void)sys::RemoveFolder(made_[i - 1]); // an empty folder only: another's stays
    }
    made_.clear();
}

} // namespace talvxml::cli
