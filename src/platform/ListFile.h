// A list of folders in a file (`convert --batch --list FILE`): its bytes decoded into entries, each
// with its line, or refused with the line that is wrong; the bounds of a list; the folder name an
// entry gives. Pure functions: the file is read with sys::ReadSmallFile (FileSystem.h), at most
// kMostListBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace talvxml {

// Whose rules a path follows: POSIX names are bytes and only "/" separates them; Windows names
// are UTF-16, and "\" separates them as "/" does.
enum class PathRules { kPosix, kWindows };
#ifdef _WIN32
inline constexpr PathRules kSystemPathRules = PathRules::kWindows;
#else
inline constexpr PathRules kSystemPathRules = PathRules::kPosix;
#endif

// How the entries of a list are separated.
enum class ListSeparator {
    kLine, // one a line: a line ends at LF, a CR before it is dropped; empty lines and lines
           // that start with "#" are skipped
    kNul,  // each ended by a NUL (the last may lack it); empty entries are skipped, every other
           // byte is the entry's
};

// The bounds of a list, so that reading one costs bounded memory whatever it is (`/dev/zero`,
// `yes |`): at most 64 MiB, at most 1,048,576 entries, each line (or entry) at most as long as
// the longest path the system takes: 4,095 bytes on POSIX (Linux's PATH_MAX, its NUL not
// counted), 32,767 UTF-16 code units on Windows (an extended-length path).
inline constexpr std::size_t kMostListBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMostListEntries = std::size_t{1} << 20;
inline constexpr std::size_t kMostPosixPathBytes = 4095;
inline constexpr std::size_t kMostWindowsPathUnits = 32767;

// The bounds of the whole list that DecodeList holds it to (smaller ones for a test).
struct ListBounds {
    std::size_t mostBytes = kMostListBytes;
    std::size_t mostEntries = kMostListEntries;
};

struct ListEntry {
    std::size_t line = 0; // 1-based: the line (of a NUL-separated list: the entry) it is on
    std::string folder;   // UTF-8 on Windows; on POSIX the bytes as they are
    friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

struct ListDecoding {
    std::vector<ListEntry> entries;
    // Empty when the whole list is good; else what is wrong, found on line `problemLine`
    // (nothing is taken from such a list).
    std::string problem;
    std::size_t problemLine = 0;
    bool ok() const { return problem.empty(); }
};

// Decodes the bytes of a list. The text is UTF-8, with or without a byte-order mark (which is
// skipped), or UTF-16 (little- or big-endian) with its byte-order mark; anything else is
// refused with the line on which it is not such text. Under POSIX rules bytes that are not UTF-8
// are the entry's own (a POSIX name may hold any byte but "/" and NUL); under Windows rules they
// are refused, as no Windows name holds them (a surrogate code point standing alone, as NTFS
// names may hold, is taken in both encodings). A list of lines holding a NUL is refused (it is no
// text: a UTF-16 list without its byte-order mark, say), and so is a line or entry past the
// system's longest path, and a list past its bounds.
ListDecoding DecodeList(std::string_view bytes, ListSeparator separator,
                        PathRules rules = kSystemPathRules, const ListBounds& bounds = {});

// The name of the folder an entry names, its last name: "pump" for "cat/pump", "cat/pump/" and
// (under Windows rules) "cat\pump\", "C:pump" or "\\server\share\pump". Empty when it names
// none: "", "/", ".", "..", "cat/..", and under Windows rules "C:", "C:\", "\\?\C:\".
std::string ListEntryName(std::string_view folder, PathRules rules = kSystemPathRules);

} // namespace talvxml
