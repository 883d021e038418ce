// How many workers the files this process may open at once leave room for (ulimit -n).
#pragma once

#include <cstdint>

namespace talvxml::cli {

// The most files a worker holds open at once: its folder's listing, a metadata file or the
// document, and a folder flushed or cleaned of temporary files; and with --verify the checker's
// reading of the document, its own conversion's listing and document.
inline constexpr unsigned kDescriptorsAWorker = 3;
inline constexpr unsigned kMoreDescriptorsToVerify = 3;
// The commit thread's: a folder flushed, the file system flushed through one of its files.
inline constexpr unsigned kDescriptorsOfTheCommit = 2;

struct DescriptorFit {
    unsigned workers = 1;       // the workers that fit, from 1 to those asked for
    std::uint64_t mostOpen = 0; // the files the process may open (RLIMIT_NOFILE), when they
                                // were fewer than the workers needed; else 0
};

// `asked` workers, or fewer (never below 1) when the files this process may open, less those it
// holds now, leave room for fewer. On Windows, whose processes have no such small limit, `asked`.
DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify);

} // namespace talvxml::cli
