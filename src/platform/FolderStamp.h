// When the entries of a folder last changed, to tell whether one was added, removed or renamed
// between two moments.
#pragma once

#include <sys/types.h>

#include <ctime>

#include "OXEUnicodeString.h"

namespace talvxml {

// A folder's identity and the times its file system last changed its entries.
struct FolderStamp {
    bool known = false; // false when the folder could not be looked at
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
};

// The stamp of `folder` now. A folder changed within the file system's clock tick (whose times
// a change later in the same tick would not move) is first waited on, a few milliseconds at
// most, until the tick is past: a later change then always gives another stamp.
FolderStamp TakeFolderStamp(const OXEUnicodeString& folder);

// True when both stamps are known and equal: no entry changed between the two moments.
bool SameStamp(const FolderStamp& a, const FolderStamp& b);

} // namespace talvxml
