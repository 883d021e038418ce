// What ends the command line from outside (on POSIX the signals of Ctrl-C, a kill, a hang-up,
// Ctrl-\ and a closed pipe; on Windows Ctrl-C, Ctrl-Break and a closed console) and what it
// takes away first: the file of a document that waits to be checked, then the folders that
// OutputFolder made, innermost first and each only while it is empty. The process then ends
// as it would have without it. EndingSignals.cpp on POSIX, EndingSignalsWin32.cpp on Windows.
#pragma once

#include <cstddef>
#include <filesystem>

namespace talvxml::cli::ending {

// The most folders that can be made and taken away (OutputFolder makes no more).
inline constexpr std::size_t kMostFolders = 256;

// Sets the handler up (for what the program was not started ignoring); Restore puts back what
// was there before. One OutputFolder at a time does both.
void Install();
void Restore();

// Folder `index` (outermost first, index < kMostFolders) is about to be made; `folder` stays
// where it is until the count drops below index + 1.
void PublishFolder(std::size_t index, const std::filesystem::path& folder);
// How many of the published folders the handler takes away.
void SetFolderCount(std::size_t count);
// The file to remove first; nullptr for none. `file` stays where it is until it is unset.
void PublishPending(const std::filesystem::path* file);

} // namespace talvxml::cli::ending
