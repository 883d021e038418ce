// Folder stamps on POSIX: the folder's status (the file-system seam's stat) and the clock that
// file systems take their times from.
#include <chrono>
#include <ctime>
#include <thread>

#include "FileSystem.h"
#include "FolderStamp.h"

namespace talvxml {

namespace {

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The clock that file systems stamp changes with (the coarse one, on Linux), in nanoseconds.
std::int64_t FileSystemNow() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    return Nanoseconds(now);
}

FolderStamp Look(const OXEUnicodeString& folder) {
    FolderStamp stamp;
    sys::FileStatus status;
    if (sys::Status(folder.NarrowView(), status)) return stamp;
    stamp.known = true;
    stamp.volume = status.identity.device;
    stamp.file = status.identity.file;
    stamp.modified = status.modified;
    stamp.changed = status.changed;
    return stamp;
}

} // namespace

FolderStamp TakeFolderStamp(const OXEUnicodeString& folder) {
    FolderStamp stamp = Look(folder);
    // Changed in the current tick: wait until the clock has moved past it (on a file system with
    // coarser times than that, or a clock behind the folder's, the wait is given up soon).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (stamp.known && std::chrono::steady_clock::now() < giveUp) {
        const std::int64_t now = FileSystemNow();
        if (stamp.modified < now && stamp.changed < now) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stamp = Look(folder);
    }
    return stamp;
}

} // namespace talvxml
