// What a path names, as the system tells one file or folder from another: for the batch's
// checks that two paths are one folder or one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvxml::cli {

struct FileIdentity {
    std::uint64_t device = 0; // the file system (POSIX st_dev, Windows' volume serial number)
    std::uint64_t file = 0;   // the file in it (st_ino, the file index)
    std::uint64_t links = 0;  // how many names the file has
    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file;
    }
    bool operator<(const FileIdentity& other) const {
        return device != other.device ? device < other.device : file < other.file;
    }
};

// What `path` (UTF-8) names, links followed; nothing when it does not exist or cannot be opened.
// FileIdentity.cpp on POSIX, FileIdentityWin32.cpp on Windows.
std::optional<FileIdentity> IdentityOf(const std::string& path);

} // namespace talvxml::cli
