// The checker's scratch folder on POSIX: mkdtemp in the temporary folder, TMPDIR set to it.
#include "system/ScratchFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace talvxml::cli {

ScratchFolder::ScratchFolder(SignalGuard& guard) : guard_(guard), slot_(guard.Reserve(kSlots)) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (temporary / "talvxml-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = std::move(pattern);
    if (const char* before = std::getenv("TMPDIR"); before != nullptr) before_ = before;
    guard_.Set(slot_, Removal::kPrivateFolder, path_.c_str());
    setenv("TMPDIR", path_.c_str(), 1);
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    if (before_) {
        setenv("TMPDIR", before_->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    guard_.Unset(slot_);
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

} // namespace talvxml::cli
