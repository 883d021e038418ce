// Whether other batches write into the same OUTROOT at this moment: each batch holds a shared
// lock on OUTROOT/.talvxml-batch.lock while it runs, released by the system when it ends in any
// way. The documents that a killed run left waiting for their commit are then told from those
// of a live batch: a batch removes such temporary files, and takes away an empty folder it made
// for a component that failed, only while no other batch holds the lock.
#pragma once

#include <string>

namespace talvxml::cli {

// The name of the lock file in OUTROOT.
inline constexpr const char* kBatchLockName = ".talvxml-batch.lock";

class BatchPresence {
public:
    // Takes the lock in `outRoot` (which exists). When the file cannot be made or locked, the
    // batch counts itself alone, as before there was a lock.
    explicit BatchPresence(const std::string& outRoot);
    ~BatchPresence();
    BatchPresence(const BatchPresence&) = delete;
    BatchPresence& operator=(const BatchPresence&) = delete;

    // True when no other live process holds the lock. From any thread; allocates nothing.
    // On Windows always true: batches there do not see each other.
    bool Alone() const noexcept;

private:
    int fd_ = -1;
};

} // namespace talvxml::cli
