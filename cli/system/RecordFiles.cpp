// What the report's system calls share: whether a path is still the one name of the open report,
// and the rename over it, through the file-system seam.
#include "system/RecordFiles.h"

namespace talvxml::cli {

namespace {

// Whether `path` names, as its one name, the regular file open as `fd` (a link there is not
// followed).
bool IsOnlyNameOf(const std::string& path, int fd) {
    sys::FileStatus named;
    sys::FileStatus open;
    const sys::File copy = records::DuplicateOf(fd);
    return copy.IsOpen() && !sys::Status(copy, open) && !sys::Status(path, named, false) &&
           named.kind == sys::FileKind::kRegular && named.links == 1 && named.identity.IsKnown() &&
           named.identity == open.identity;
}

} // namespace

int MakeRecordFileBeside(const std::string& path, int fd, std::string& temporary) {
    if (!IsOnlyNameOf(path, fd)) return -1;
    return records::MakeFileBeside(path, fd, temporary);
}

std::error_code ReplaceRecordFile(const std::string& temporary, const std::string& path,
                                  int& reportFd) {
    records::CloseBeforeReplacing(reportFd);
    const std::error_code error = sys::Rename(temporary, path);
    if (error) RemoveRecordFile(temporary);
    return error;
}

void RemoveRecordFile(const std::string& temporary) {
    (void)sys::RemoveFile(temporary);
}

} // namespace talvxml::cli
