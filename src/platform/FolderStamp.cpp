// Folder stamps on POSIX stat and the clock that file systems take their times from.
#include "FolderStamp.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace talvxml {

namespace {

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Equal(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The clock that file systems stamp changes with (the coarse one, on Linux).
timespec FileSystemNow() {
    timespec now{};
#ifdef CLOCK_REALTIME_COARSE
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    clock_gettime(CLOCK_REALTIME, &now);
#endif
    return now;
}

FolderStamp Look(const OXEUnicodeString& folder) {
    FolderStamp stamp;
    struct stat info {};
    if (stat(folder.ConvertToChar(), &info) != 0) return stamp;
    stamp.known = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

} // namespace

FolderStamp TakeFolderStamp(const OXEUnicodeString& folder) {
    FolderStamp stamp = Look(folder);
    // Changed in the current tick: wait until the clock has moved past it (on a file system with
    // coarser times than that, or a clock behind the folder's, the wait is given up soon).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (stamp.known && std::chrono::steady_clock::now() < giveUp) {
        const timespec now = FileSystemNow();
        if (Before(stamp.modified, now) && Before(stamp.changed, now)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stamp = Look(folder);
    }
    return stamp;
}

bool SameStamp(const FolderStamp& a, const FolderStamp& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode &&
           Equal(a.modified, b.modified) && Equal(a.changed, b.changed);
}

} // namespace talvxml
