// Directory listing on POSIX readdir, regular files only, in byte order of the names; entries of
// the listed folder opened relative to its descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ListingOrder.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "SystemError.h"

namespace {

// True when the entry (or what a link names) is a regular file.
bool IsRegularFile(int dirFd, const dirent& entry) {
#ifdef _DIRENT_HAVE_D_TYPE
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
#endif
    struct stat info {};
    if (fstatat(dirFd, entry.d_name, &info, 0) != 0) return false; // broken link or gone
    return S_ISREG(info.st_mode);
}

} // namespace

namespace talvxml {

InputFolder::~InputFolder() {
    if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
}

long InputFolder::List(const OXEUnicodeString& folder, const Grouping& group,
                       std::span<OXEListValOXEUnicodeString* const> lists) {
    const std::string path = folder.ConvertToChar();
    // An empty folder name is no folder: listing "." for it would not match the paths that the
    // caller joins from it ("" + "/" + name names the root folder).
    if (path.empty()) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, ENOENT);
    if (dir_ != nullptr) {
        closedir(static_cast<DIR*>(dir_));
        dir_ = nullptr;
    }
    // Opened with O_CLOEXEC, as the C library opens every folder it lists.
    DIR* const dir = opendir(path.c_str());
    if (dir == nullptr) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, errno);
    dir_ = dir;

    // The names go straight into lists of their own: a name of up to 23 bytes needs no memory
    // of its own, a longer one goes to the list's arena, so a folder of a million entries costs
    // little more than its names.
    std::vector<OXEListValOXEUnicodeString> names(lists.size());
    // A large folder: room for more entries than it can hold, taken from the size of the folder
    // itself (at least 16 bytes an entry on the usual file systems), so that no list moves while
    // it grows. Room that no entry uses is never touched and costs no memory.
    struct stat folderInfo {};
    if (fstat(dirfd(dir), &folderInfo) == 0 && folderInfo.st_size > (64 << 10)) {
        for (OXEListValOXEUnicodeString& list : names) {
            list.Reserve(
                static_cast<std::size_t>(std::min<off_t>(folderInfo.st_size / 16, off_t{1} << 24)));
        }
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!IsRegularFile(dirfd(dir), *entry)) continue;
        const int into = group ? group(name) : 0;
        if (into >= 0) names[static_cast<std::size_t>(into)].AppendName(name);
    }

    for (std::size_t i = 0; i < lists.size(); ++i) {
        talvxml::detail::HandOverInByteOrder(names[i], *lists[i]);
    }
    return OXE_OK;
}

InputFile::Opened InputFolder::OpenEntry(InputFile& file, const char* name,
                                         std::error_code& error) const {
    if (dir_ == nullptr) {
        error = talvxml::sys::ErrnoError(EBADF);
        return InputFile::Opened::kCannotOpen;
    }
    return file.OpenAt(dirfd(static_cast<DIR*>(dir_)), name, error);
}

} // namespace talvxml

long OXEListDirectory(const OXEUnicodeString& folder, OXEListValOXEUnicodeString& entries) {
    talvxml::InputFolder listed;
    OXEListValOXEUnicodeString* const lists[] = {&entries};
    return listed.List(folder, nullptr, lists);
}
