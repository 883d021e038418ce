// The system calls of the batch's report and failed list that differ between POSIX and Windows.
// RecordFiles.cpp on POSIX, RecordFilesWin32.cpp on Windows.
#pragma once

#include <string>

namespace talvxml::cli {

// Flushes what was written to `fd` to disk. Returns 0, or the errno value; a file that holds
// nothing to flush (a pipe, a terminal) gives 0.
int FlushRecordFile(int fd);

// Whether `fd` is a regular file (so that it can be cut back and written again).
bool IsRegularRecordFile(int fd);

// A new file beside `path`, with its mode, for a report written again whole and then renamed over
// `path` (ReplaceRecordFile): its descriptor, its name in `temporary`; -1 where `path` is not the
// one name of the file open as `fd` (a link, one of several names) or no such file can be made,
// and the report is then written again in place.
int MakeRecordFileBeside(const std::string& path, int fd, std::string& temporary);

// Moves `temporary` over `path` for good. Returns 0, or the errno value (then `temporary` is
// removed).
int ReplaceRecordFile(const std::string& temporary, const std::string& path);

} // namespace talvxml::cli
