// The extended form of a Windows path ("\\?\C:\...", "\\?\UNC\server\share\..."), as text: every
// spelling a user can type made into the one form in which Windows takes each name as it is.
// Pure text, compiled on every system (Win32Paths.h gives it the current folders of the process).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace talvxml::win32 {

// What a relative path is made absolute against, as GetFullPathNameW gives it, asked for only
// when a path needs it: the current folder ("C:\work", "\\server\share\work", or an extended
// form of one), and the current folder of a drive, for a drive-relative path ("D:in" names "in"
// in D's current folder; "D:\" for a drive with none).
struct CurrentFolders {
    std::function<std::string()> current;
    std::function<std::string(char drive)> ofDrive;
};

// The extended form of `path` (UTF-8), made absolute against `folders`:
// - "/" and "\" are both separators (no Windows name holds either), also after "\\?\";
// - "." and empty names go, and ".." takes the name before it away, never the root (a drive, a
//   share, a device), as Windows resolves them, also in a path already in extended form;
// - every other name stays exactly as it is: "CON", "nul.d", "COM1.x", "dot." and "blank " name
//   files of those names, not a device or "dot";
// - roots: "C:\..." and "\\?\C:\..." give "\\?\C:\..."; "\\server\share\..." and
//   "\\?\UNC\server\share\..." give "\\?\UNC\server\share\..."; "C:rel" is made absolute against
//   C's current folder, "\rel" against the root of the current folder's drive or share, "rel"
//   against the current folder; "\\.\C:\..." gives "\\?\C:\..." (Windows would drop a final dot
//   or blank of a "\\.\" path); other device paths ("\\.\NUL", "\\.\pipe\name",
//   "\\?\Volume{...}\") keep their prefix and device; "\??\" (the NT form) is kept as it is.
// A drive's or share's root ends in "\" ("\\?\C:\"), any other path does not. An empty path
// stays empty.
std::string ExtendedForm(std::string_view path, const CurrentFolders& folders);

// The folder that holds `extended` (a path as ExtendedForm gives it): "\\?\C:\work" for
// "\\?\C:\work\pump", "\\?\C:\" for "\\?\C:\work"; "" for a root, which nothing holds.
std::string ExtendedParent(std::string_view extended);

} // namespace talvxml::win32
