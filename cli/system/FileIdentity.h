// What a path names, as the system tells one file or folder from another: for the batch's
// checks that two paths are one folder or one file, however they are spelled ("A\Pump" and
// "B\..\A\pump" on a volume that ignores case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talvxml::cli {

struct FileIdentity {
    std::uint64_t device = 0;   // the file system (POSIX st_dev, Windows' volume serial number)
    std::uint64_t file = 0;     // the file in it (st_ino, the file ID's lower half)
    std::uint64_t links = 0;    // how many names the file has
    std::uint64_t fileHigh = 0; // the upper half of a 128-bit file ID (ReFS); 0 elsewhere
    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file && fileHigh == other.fileHigh;
    }
    bool operator<(const FileIdentity& other) const {
        if (device != other.device) return device < other.device;
        return file != other.file ? file < other.file : fileHigh < other.fileHigh;
    }
};

// What `path` (UTF-8, any spelling the system takes) names, links followed, by the platform's
// file-system seam; nothing when it does not exist or cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

} // namespace talvxml::cli
