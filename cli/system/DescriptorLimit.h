// How many workers, and how many documents waiting for their commit, the files this process may
// open at once leave room for (ulimit -n).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvxml::cli {

// The most files a worker holds open at once: its folder's listing, a metadata file or the
// document with its folder, and a folder flushed or cleaned of temporary files; and with --verify
// the checker's reading of the document, its own conversion's listing and document.
inline constexpr unsigned kDescriptorsAWorker = 3;
inline constexpr unsigned kMoreDescriptorsToVerify = 3;
// The commit thread's: a file system flushed, a folder flushed.
inline constexpr unsigned kDescriptorsOfTheCommit = 2;
// A document that waits for its commit keeps its folder open (talvxml::PendingDocument).
inline constexpr unsigned kDescriptorsADocumentWaiting = 1;

struct DescriptorFit {
    unsigned workers = 1;       // the workers that fit, from 1 to those asked for
    std::size_t waiting = 1;    // the documents that may wait at once, from 1 to those asked for
    std::uint64_t mostOpen = 0; // the files the process may open (RLIMIT_NOFILE), when they
                                // were fewer than the workers needed; else 0
};

// `asked` workers and `waiting` documents waiting at once, or fewer (never below 1) when the files
// this process may open, less those it holds now, leave room for fewer. The process's soft limit
// is raised first towards its hard limit, as far as they need. On Windows, whose processes have no
// such small limit, what was asked.
DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify, std::size_t waiting);

} // namespace talvxml::cli
