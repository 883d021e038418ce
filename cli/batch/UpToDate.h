// Whether a component's document is newer than everything it was made from (--update).
#pragma once

#include <chrono>
#include <string>

namespace talvxml::cli {

// True when `document` is a regular file that begins with an XML declaration, whose modification
// time (at the file system's resolution: the nanosecond on most POSIX file systems, 100 ns on
// NTFS) is later than that of the folder `input` and of each of its direct
// entries that a conversion reads as a file: regular files, and links to them (both the link's and
// the file's time count). A link named `input` counts with its own time too. Anything that cannot
// be looked at, and a time equal to the document's (two changes in one tick of the file system's
// clock), says "not up to date", so the component is converted again.
//
// The document's modification time is the stamp its conversion gave it (ComponentConversion: a
// moment before the folder was listed), so a file changed while it was converted is newer. When
// the document lies in `input` (converted into itself), the document itself does not count, and
// the folder, which changed when the document was renamed into it, must not have changed since
// that rename (the document's change time, give or take kRenameSkew: the system stamps the
// folder and the file of one rename a moment apart).
bool DocumentIsUpToDate(const std::string& input, const std::string& document);

// How far apart the system may stamp a folder and the file renamed into it (a tick of a coarse
// file system clock). A folder converted into itself whose entries change within it after the
// document was put in place is not seen as changed.
inline constexpr std::chrono::nanoseconds kRenameSkew = std::chrono::milliseconds(10);

} // namespace talvxml::cli
