// How many workers, and how many documents waiting for their commit, the files this process may
// open at once leave room for (ulimit -n).
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvxml::cli {

// The most files a worker holds open at once, whichever way its component goes: its input folder
// and a metadata file in it (the scan, --update's and --strict's first look, the removal of an
// earlier run's temporary documents: the folder and /proc's listing), and its output folder with
// the document's temporary file (the write). The output folder stays open while the document
// is checked and waits for a free slot of the commit.
inline constexpr unsigned kDescriptorsAWorker = 4;
// With --verify, beside the output folder: libxml2's reading of the document, the checker's
// scratch folder, and the checker's own conversion (a worker's input folder, metadata file,
// output folder and document).
inline constexpr unsigned kMoreDescriptorsToVerify = 3;
// The commit thread's (or the worker's that commits a wave when there is none): a file system
// flushed through a path (opened without reading, then reopened through that descriptor).
inline constexpr unsigned kDescriptorsOfTheCommit = 2;
// A document that waits for its commit keeps its folder open (talvxml::PendingDocument).
inline constexpr unsigned kDescriptorsADocumentWaiting = 1;

// The descriptors one worker of a batch holds open at its peak.
constexpr unsigned DescriptorsAWorker(bool verify) {
    return kDescriptorsAWorker + (verify ? kMoreDescriptorsToVerify : 0U);
}

struct DescriptorFit {
    // The workers that fit, from 1 to those asked for; 0 when not even one fits (with its
    // waiting document and the commit): `leastLimit` then says the limit it would.
    unsigned workers = 1;
    std::size_t waiting = 1; // the documents that may wait at once, from 1 to those asked for
    // The files the process may open (RLIMIT_NOFILE, as raised), when fewer workers than asked
    // for fit; else 0.
    std::uint64_t mostOpen = 0;
    std::uint64_t leastLimit = 0; // with no worker: the least limit one worker would fit in
};

// `asked` workers and `waiting` documents waiting at once, or fewer when the files this process
// may open, less those it holds now and the `opening` more it will open before the batch starts
// (OUTROOT, the report and the failed list), leave room for fewer: the workers first, each with
// all it may hold (DescriptorsAWorker), then the commit's, then at least one waiting document in
// what is left. The soft limit is raised first to the hard one (where the system refuses that,
// as far as the batch needs), so that only a hard limit this small ever lowers -j. Libraries
// that read files of their own the first time they are used (OpenSSL its configuration, nested
// files included) are started here, before any worker runs. On Windows, whose processes have
// no such small limit, what was asked.
DescriptorFit FitWorkersToDescriptors(unsigned asked, bool verify, std::size_t waiting,
                                      unsigned opening = 0);

} // namespace talvxml::cli
