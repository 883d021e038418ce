// The checker's scratch folder: made by the system's half, registered with the guard, and
// removed through the file-system seam with everything in it.
#include "system/ScratchFolder.h"

#include <vector>

#include "platform/FileSystem.h"

namespace talvxml::cli {

namespace {

// Removes `path` (a folder) and what it holds; a link is removed itself, never followed.
void RemoveTree(const std::string& path) {
    std::vector<sys::FolderEntry> entries;
    if (!sys::ListFolder(path, entries)) {
        for (const sys::FolderEntry& entry : entries) {
            const std::string inside = sys::JoinPath(path, entry.name);
            if (entry.kind == sys::FileKind::kFolder) {
                RemoveTree(inside);
            } else if (sys::RemoveFile(inside)) {
                (void)sys::RemoveFolder(inside); // a folder link on Windows
            }
        }
    }
    (void)sys::RemoveFolder(path);
}

} // namespace

ScratchFolder::ScratchFolder(SignalGuard& guard) : guard_(guard), slot_(guard.Reserve(kSlots)) {
    path_ = scratch::MakePrivateFolder();
    if (path_.empty()) return;
    before_ = scratch::TemporaryFolderVariable();
    guard_.Set(slot_, Removal::kPrivateFolder, path_.c_str());
    scratch::SetTemporaryFolderVariable(path_);
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    scratch::SetTemporaryFolderVariable(before_);
    guard_.Unset(slot_);
    RemoveTree(path_);
}

} // namespace talvxml::cli
