// When the entries of a folder last changed, to tell whether one was added, removed or renamed
// between two moments. FolderStampPosix.cpp takes a stamp on POSIX, FolderStampWin32.cpp on
// Windows.
#pragma once

#include <cstdint>

#include "OXEUnicodeString.h"

namespace talvxml {

// A folder's identity and the times its file system last changed its entries, in the system's
// own units: on POSIX device, inode, and the modification and status-change times in
// nanoseconds; on Windows volume serial number, file index, and the last-write and change times
// in the 100-nanosecond ticks of a FILETIME. Stamps are only compared with each other.
struct FolderStamp {
    bool known = false; // false when the folder could not be looked at, or keeps no such times
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
};

// The stamp of `folder` now. A folder changed within the file system's clock tick (whose times
// a change later in the same tick would not move) is first waited on, a few milliseconds at
// most, until the tick is past: a later change then always gives another stamp.
FolderStamp TakeFolderStamp(const OXEUnicodeString& folder);

// True when both stamps are known and equal: no entry changed between the two moments.
inline bool SameStamp(const FolderStamp& a, const FolderStamp& b) {
    return a.known && b.known && a.volume == b.volume && a.file == b.file &&
           a.modified == b.modified && a.changed == b.changed;
}

} // namespace talvxml
