// The report's and failed list's system calls on Windows (the C library's descriptors).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "system/OpenFolder.h"
#include "system/RecordFiles.h"

namespace talvxml::cli {

int FlushRecordFile(int fd) {
    // A pipe or the console holds nothing to flush.
    if (GetFileType(HandleOfDescriptor(fd)) != FILE_TYPE_DISK) return 0;
    return _commit(fd) == 0 ? 0 : errno;
}

bool IsRegularRecordFile(int fd) {
    return GetFileType(HandleOfDescriptor(fd)) == FILE_TYPE_DISK;
}

// A file open here cannot be renamed over: the report is written again in place.
int MakeRecordFileBeside(const std::string&, int, std::string&) {
    return -1;
}

int ReplaceRecordFile(const std::string&, const std::string&) {
    return EINVAL;
}

} // namespace talvxml::cli
