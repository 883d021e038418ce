// What the hostile-input, I/O-fault and security tests share: looking at what a conversion left
// in its output folder, the platform's seams for the faults a test cannot make the system cause
// (FaultGuard.h), acting without root's rights, and child processes.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "FaultGuard.h"
#include "TestSupport.h"

namespace talvxml::test {

// Makes a folder that "nobody" can enter and write, for the output of an unprivileged run.
inline void OpenToEveryone(const std::filesystem::path& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::all);
}

// The names in `folder` (UTF-8), in byte order; empty when it cannot be listed.
inline std::vector<std::string> EntriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(Utf8(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary document files in `folder` (talvxml::IsTemporaryDocumentName).
inline std::vector<std::string> TemporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : EntriesOf(folder)) {
        if (talvxml::IsTemporaryDocumentName(name)) found.push_back(name);
    }
    return found;
}

// A name of the kind a conversion gives its temporary document, the `n`th of them.
inline std::string TemporaryName(unsigned long long n) {
    char name[64];
    (void)std::snprintf(name, sizeof name, ".TALVXML.xml.%016llx.tmp", n);
    return name;
}

// Everything below `root`: relative path (UTF-8) -> kind and content (bytes, or a link's
// target).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    Snapshot snapshot;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(root, error);
    if (error) return snapshot;
    if (fs::is_symlink(status)) {
        snapshot[""] = "link " + Utf8(fs::read_symlink(root));
    } else if (fs::is_regular_file(status)) {
        snapshot[""] = "file " + ReadFile(root);
    } else if (fs::is_directory(status)) {
        snapshot[""] = "folder";
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string key = Utf8(fs::relative(it->path(), root));
            if (it->is_symlink()) {
                snapshot[key] = "link " + Utf8(fs::read_symlink(it->path()));
            } else if (it->is_regular_file()) {
                snapshot[key] = "file " + ReadFile(it->path());
            } else {
                snapshot[key] = "other";
            }
        }
    }
    return snapshot;
}

// The snapshot's keys, for a readable message.
inline std::string Keys(const Snapshot& snapshot) {
    std::string keys;
    for (const auto& [key, value] : snapshot) keys += "'" + key + "' ";
    return keys;
}

// Whether `folder` holds an entry whose name begins with `prefix`.
inline bool HoldsEntry(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (Utf8(it->path().filename()).starts_with(prefix)) return true;
    }
    return false;
}

// Whether the checker's own conversion has its folder ("talvxml-verify-...") in `scratch`
// (TMPDIR), or in a private folder that the command line made there for the checker.
inline bool HoldsCheckerFolder(const std::filesystem::path& scratch) {
    for (const std::string& name : EntriesOf(scratch)) {
        if (name.starts_with("talvxml-verify-") || HoldsEntry(scratch / name, "talvxml-verify-")) {
            return true;
        }
    }
    return false;
}

// How a child process ended and what it printed.
struct ChildResult {
    int exitCode = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;    // the signal that ended it, or 0
    std::string out;   // what it wrote on stdout
    std::string err;   // what it wrote on stderr
};

} // namespace talvxml::test

// Acting without root's rights and child processes: POSIX or Windows.
#ifdef _WIN32
#include "FaultSupportWin32.h"
#else
#include "FaultSupportPosix.h"
#endif
