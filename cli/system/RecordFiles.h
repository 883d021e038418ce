// The system calls of the batch's report and failed list: flushing them, and writing the report
// again whole beside it and renaming that over it. RecordFiles.cpp holds what both systems share
// (on the file-system seam), RecordFilesPosix.cpp and RecordFilesWin32.cpp the system's calls.
#pragma once

#include <string>
#include <system_error>

#include "platform/FileSystem.h"

namespace talvxml::cli {

// Flushes what was written to `fd` to disk. Returns no error, or the system's (in its words); a
// file that holds nothing to flush (a pipe, a terminal, the console) gives none.
std::error_code FlushRecordFile(int fd);

// Whether `fd` is a regular file (so that it can be cut back and written again).
bool IsRegularRecordFile(int fd);

// A new file beside `path`, for a report written again whole and then renamed over `path`
// (ReplaceRecordFile): its descriptor, its name in `temporary`; -1 where `path` is not the one
// name of the file open as `fd` (a link, one of several names, another file by now) or no such
// file can be made, and the report is then written again in place.
int MakeRecordFileBeside(const std::string& path, int fd, std::string& temporary);

// Moves `temporary` over `path` for good. `reportFd`, open on `path`, is closed first where the
// system renames over no file that is open (Windows; it is then -1). On failure `temporary` is
// removed and the error returned (an earlier `path` stays as it was).
std::error_code ReplaceRecordFile(const std::string& temporary, const std::string& path,
                                  int& reportFd);

// Removes `temporary`, written in vain.
void RemoveRecordFile(const std::string& temporary);

// The system's half.
namespace records {

// A file of its own on the file `fd` is open on (a duplicate), for its status.
sys::File DuplicateOf(int fd);
// MakeRecordFileBeside, once `path` is known to be the one name of the report open as `fd`.
int MakeFileBeside(const std::string& path, int fd, std::string& temporary);
// Where the system renames over no open file: closes `fd` and sets it to -1.
void CloseBeforeReplacing(int& fd);

} // namespace records

} // namespace talvxml::cli
