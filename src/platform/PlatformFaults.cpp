// The faults a test has set, read by the metadata reader and the digest.
#include "PlatformFaults.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace talvxml::faults {

namespace {
// Held while the fault function is replaced and also while it runs, so that function must not call
// SetMetadataFaults or MetadataFaultOf itself: the mutex is not recursive.
std::mutex faultsMutex;
MetadataFaults metadataFaults; // guarded by faultsMutex
// Mirrors whether metadataFaults holds a function, so a lookup with none set skips the mutex.
std::atomic<bool> metadataFaultsSet{false};
std::atomic<bool> digestFails{false};
std::atomic<bool> folderFlushFails{false};
std::atomic<bool> unnamedFilesUnavailable{false};
std::atomic<int> folderLockWait{kFolderLockWaitMilliseconds};
} // namespace

void SetMetadataFaults(MetadataFaults faults) {
    std::lock_guard<std::mutex> lock(faultsMutex);
    metadataFaults = std::move(faults);
    // Stored under the lock, so two concurrent setters cannot leave one's flag beside the other's
    // function.
    metadataFaultsSet.store(static_cast<bool>(metadataFaults), std::memory_order_release);
}

bool MetadataFaultsSet() {
    return metadataFaultsSet.load(std::memory_order_acquire);
}

MetadataFault MetadataFaultOf(std::string_view path) {
    if (!MetadataFaultsSet()) return {};
    std::lock_guard<std::mutex> lock(faultsMutex);
    // Tested again under the lock, since another thread may have cleared the function after the
    // flag was read; calling an empty one would throw std::bad_function_call.
    return metadataFaults ? metadataFaults(path) : MetadataFault{};
}

void SetDigestFails(bool fails) {
    digestFails.store(fails, std::memory_order_release);
}

bool DigestFails() {
    return digestFails.load(std::memory_order_acquire);
}

void SetFolderFlushFails(bool fails) {
    folderFlushFails.store(fails, std::memory_order_release);
}

bool FolderFlushFails() {
    return folderFlushFails.load(std::memory_order_acquire);
}

void SetUnnamedFilesUnavailable(bool unavailable) {
    unnamedFilesUnavailable.store(unavailable, std::memory_order_release);
}

bool UnnamedFilesUnavailable() {
    return unnamedFilesUnavailable.load(std::memory_order_acquire);
}

// Holds for the whole process until the next call; nothing here restores the default of 10000.
void SetFolderLockWait(int milliseconds) {
    folderLockWait.store(milliseconds, std::memory_order_release);
}

int FolderLockWait() {
    return folderLockWait.load(std::memory_order_acquire);
}

} // namespace talvxml::faults
