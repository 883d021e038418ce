// Directory listing on Windows' FindFirstFileExW, regular files only, in byte order of the
// UTF-8 names, as the POSIX lister gives it; entries of the listed folder opened by their paths.
#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "ListingOrder.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "Win32Errors.h"
#include "Win32Paths.h"

namespace {

using talvxml::win32::OXEFailWin32;

// True when the file that `path` names, following links, is a file of data on a disk: not a
// folder, a device, a pipe, a broken link or a loop.
bool IsRegularFileBehindLink(const std::wstring& path) {
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(file, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return regular;
}

// What the POSIX lister calls a regular file, on NTFS: an entry that is neither a folder (a
// junction and a folder link are folders too) nor a device. A name-surrogate reparse point (a
// symbolic link) counts as what it names, as a link does on POSIX; any other reparse point
// (deduplicated, cloud or otherwise tiered files) is the file's own data and counts as a file.
bool IsRegularFile(const WIN32_FIND_DATAW& entry, const std::wstring& folder) {
    const DWORD attributes = entry.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(entry.dwReserved0)) {
        return IsRegularFileBehindLink(folder + L'\\' + entry.cFileName);
    }
    return true;
}

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};

} // namespace

namespace talvxml {

InputFolder::~InputFolder() = default;

long InputFolder::List(const OXEUnicodeString& folder, const Grouping& group,
                       std::span<OXEListValOXEUnicodeString* const> lists) {
    const std::string path = folder.ConvertToChar();
    // An empty folder name is no folder, as on POSIX: it would not match the paths that the
    // caller joins from it ("" + "\" + name names the root of the current drive).
    if (path.empty()) return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, ENOENT);
    const std::wstring wide = talvxml::win32::ExtendedPath(path);

    // The folder itself first: a missing one, a file or a broken link fails with its reason
    // here, and an empty drive (where not even "." is found) is still a folder.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return OXEFailWin32(OXE_E_LIST_FOLDER, "cannot list folder", path, GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return OXEFail(OXE_E_LIST_FOLDER, "cannot list folder", path, ENOTDIR);
    }

    path_ = path;
    // The names go straight into lists of their own, a long one into its list's arena, as on
    // POSIX.
    std::vector<OXEListValOXEUnicodeString> names(lists.size());
    WIN32_FIND_DATAW entry;
    const std::wstring pattern = wide + (wide.back() == L'\\' ? L"*" : L"\\*");
    const HANDLE first =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            return OXEFailWin32(OXE_E_LIST_FOLDER, "cannot list folder", path, error);
        }
    } else {
        const std::unique_ptr<void, FindCloser> find(first);
        for (;;) {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L".." && IsRegularFile(entry, wide)) {
                const std::string narrow = talvxml::win32::NarrowFromWide(name);
                const int into = group ? group(narrow) : 0;
                if (into >= 0) names[static_cast<std::size_t>(into)].AppendName(narrow);
            }
            if (FindNextFileW(find.get(), &entry) == 0) {
                const DWORD error = GetLastError();
                if (error == ERROR_NO_MORE_FILES) break;
                return OXEFailWin32(OXE_E_LIST_FOLDER, "cannot list folder", path, error);
            }
        }
    }

    for (std::size_t i = 0; i < lists.size(); ++i) {
        talvxml::detail::HandOverInByteOrder(names[i], *lists[i]);
    }
    return OXE_OK;
}

InputFile::Opened InputFolder::OpenEntry(InputFile& file, const char* name,
                                         std::error_code& error) const {
    // By its path, as every Win32 call takes it: the folder as listed, a backslash, the name.
    return file.Open((path_ + "\\" + name).c_str(), error);
}

} // namespace talvxml

long OXEListDirectory(const OXEUnicodeString& folder, OXEListValOXEUnicodeString& entries) {
    talvxml::InputFolder listed;
    OXEListValOXEUnicodeString* const lists[] = {&entries};
    return listed.List(folder, nullptr, lists);
}
