// Which folders make a batch: the sub-folders of a catalog folder, or the folders a list names.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "output/ByteSink.h"

namespace talvxml::cli {

// One component of a batch: its folder and the name of its folder under OUTROOT.
struct BatchComponent {
    std::string name;
    std::filesystem::path input;
};

// How the folders of a list are separated.
enum class ListFormat {
    kLines, // one a line: empty lines and lines starting with "#" are skipped, a trailing CR is
            // dropped
    kNul,   // each ended by a NUL byte (the last one may lack it), taken exactly as they are;
            // empty entries are skipped
};

// The immediate sub-folders of `root`, sorted by name (a symbolic link to a folder counts as a
// folder). Returns "" or why `root` cannot be listed.
std::string ListComponents(const std::filesystem::path& root,
                           std::vector<BatchComponent>& components);

// The most entries (lines, comments and empty ones counted) a list may have, and the most bytes
// of one entry (PATH_MAX: a longer one names no folder). A longer list (/dev/zero, `yes | nl`)
// is refused with the number of the entry, after no more than that has been read.
inline constexpr std::size_t kMostListEntries = 1000000;
#ifdef PATH_MAX
inline constexpr std::size_t kMostListEntryBytes = PATH_MAX;
#else
inline constexpr std::size_t kMostListEntryBytes = 32767 * 3; // Windows' longest path, in UTF-8
#endif

// The folders named in `listFile` ("-": standard input), in the list's order; a component's name
// is its folder's last path element. Relative folders are relative to the current folder. A list
// of lines may end its lines with CR LF and begin with a UTF-8 byte-order mark; a NUL-separated
// list is taken exactly as it is. Returns "" or what is wrong: the list cannot be read (with the
// system's reason: a closed standard input is no empty list), an entry has no usable name ("/",
// "."), two entries have the same name (both would write the same document, so none is
// converted), an entry is longer than kMostListEntryBytes or the list has more than
// kMostListEntries. A FIFO is opened without waiting for its writer; while the list is waited
// for, `stop` (when given) becoming true ends the reading at once: it returns "" with what it
// read so far, and the caller, which sees the stop, converts nothing.
std::string ReadComponentList(const std::string& listFile, ListFormat format,
                              std::vector<BatchComponent>& components,
                              const std::atomic<bool>* stop = nullptr);

// Whether `folder` can be written as one entry of a list in `format` and read back the same:
// in lines it must hold no newline and not end in CR. Returns "" or why not. A folder that
// starts with "#" is written with "./" before it (see PutListEntry).
std::string CannotBeListed(const std::string& folder, ListFormat format);
// Writes `folder` as an entry of a list in `format`, its separator included (no allocation).
void PutListEntry(ByteSink& out, std::string_view folder, ListFormat format);

} // namespace talvxml::cli
