// Which folders make a batch: the sub-folders of a catalog folder, or the folders a list names.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "output/ByteSink.h"

namespace talvxml::cli {

// One component of a batch: its folder and the name of its folder under OUTROOT.
struct BatchComponent {
    std::string name;
    std::string input;    // UTF-8 on Windows; on POSIX the bytes as they are
    std::size_t line = 0; // the line (or entry) of the list that names it; 0 for ROOT's
};

// How the folders of a list are separated.
enum class ListFormat {
    kLines, // one a line: empty lines and lines starting with "#" are skipped, a trailing CR is
            // dropped
    kNul,   // each ended by a NUL byte (the last one may lack it), taken exactly as they are;
            // empty entries are skipped
};

// The immediate sub-folders of `root` (a link to a folder counts as a folder; device names and
// names ending in a dot or a blank are folders as any other on Windows), sorted by the bytes of
// their names, each joined to `root` with the system's separator (sys::JoinPath). Returns "" or
// why `root` cannot be listed, or why two of them would write one output folder (on Windows,
// names that differ only in case: sys::EntryNameKey).
std::string ListComponents(const std::string& root, std::vector<BatchComponent>& components);

// The folders named in `listFile` ("-": standard input), in the list's order; a component's name
// is its folder's last name ("pump" for "cat/pump/" and, on Windows, "cat\pump\" or "Z:pump").
// Relative folders are relative to the current folder. The list is text as the platform decodes
// it (platform/ListFile.h): UTF-8 with or without its byte-order mark, or UTF-16 with its
// byte-order mark; lines may end in CR LF. Returns "" or what is wrong: the list cannot be read
// (with the system's reason: a closed standard input is no empty list), a line is no such text or
// longer than a path, the list is past its bounds (kMostListBytes, kMostListEntries), an entry has
// no usable name ("/", "."), or two entries would write one output folder (one name, or on
// Windows names that differ only in case), so that none is converted. A FIFO is opened without
// waiting for its writer; while the list is waited for, `stop` (when given) becoming true ends
// the reading at once: it returns "" with nothing read, and the caller, which sees the stop,
// converts nothing.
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
