// The file-system seam's system calls on Win32: CreateFileW on the extended form of every path,
// GetFileInformationByHandle(Ex), FindFirstFileExW, CreateDirectoryW, DeleteFileW,
// RemoveDirectoryW, MoveFileExW (win32::MoveReplacing), ReadFile, WriteFile, FlushFileBuffers,
// SetFileTime, LCMapStringEx.
//
// Win32 has no call relative to a folder handle: a Folder keeps its handle open without sharing
// deletion, so that the folder cannot be renamed or removed meanwhile, and the calls in it join
// the folder's own path (GetFinalPathNameByHandleW, links and junctions resolved) with the name.
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>

#include "ExtendedPath.h"
#include "FileSystem.h"
#include "FileSystemNative.h"
#include "Win32Errors.h"
#include "Win32Files.h"
#include "Win32Paths.h"

namespace talvxml::sys {

std::error_code LastError() {
    return win32::Win32Error(GetLastError());
}

namespace {

using win32::ExtendedPath;
using win32::Win32Error;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// FileIdInfo and its record, which the headers declare for Windows 8 and later only (the build
// targets Windows 7, where the call fails and the 64-bit file index is used).
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdRecord {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};

HANDLE Handle(std::intptr_t handle) {
    return std::bit_cast<HANDLE>(handle); // kNone is INVALID_HANDLE_VALUE
}

std::intptr_t Native(HANDLE handle) {
    return std::bit_cast<std::intptr_t>(handle);
}

// Closes a handle when it goes, unless it is released.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE Get() const { return handle_; }
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void Reset(HANDLE handle) {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// The path of `name` in `folder`, or false (EINVAL) when `name` is no entry name.
bool InFolder(const Folder& folder, std::string_view name, std::string& path) {
    if (!IsEntryName(name)) return false;
    path = folder.Path();
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return true;
}

bool IsNameSurrogate(DWORD attributes, DWORD reparseTag) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(reparseTag);
}

// What an open handle is on the disk: its attributes and reparse tag. False for a handle that is
// no file on a disk (a console, a pipe, a device), or with GetLastError() set.
bool AttributesOf(HANDLE handle, FILE_ATTRIBUTE_TAG_INFO& tag) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    return GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) != 0;
}

// CreateFileW on `path`, following a link as the last name or not. Not following one, a link
// (a name-surrogate reparse point: a symbolic link, a junction) fails with
// ERROR_STOPPED_ON_SYMLINK, and any other reparse point (a deduplicated or cloud file) is opened
// again through its handle as the file it is, so that its data are read, not its stub's.
// `isFolder`: whether what was opened is a folder. INVALID_HANDLE_VALUE with `error` set when
// it cannot be opened.
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                  bool followLinks, bool& isFolder, DWORD& error) {
    isFolder = false;
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), access, share, nullptr,
                                      disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return handle;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!AttributesOf(handle, tag)) return handle;
    isFolder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (followLinks || (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return handle;
    HANDLE reopened = INVALID_HANDLE_VALUE;
    if (IsReparseTagNameSurrogate(tag.ReparseTag)) {
        error = win32::kStoppedOnLink;
    } else {
        reopened = ReOpenFile(handle, access, share, FILE_FLAG_BACKUP_SEMANTICS);
        if (reopened == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    CloseHandle(handle);
    return reopened;
}

std::error_code OpenFileAt(const std::string& path, DWORD access, DWORD disposition,
                           bool followLinks, File& file) {
    bool isFolder = false;
    DWORD error = ERROR_SUCCESS;
    OwnedHandle handle(
        OpenHandle(path, access, kShareAll, disposition, followLinks, isFolder, error));
    if (handle.Get() == INVALID_HANDLE_VALUE) return Win32Error(error);
    if (isFolder) return ErrnoError(EISDIR);
    file = File::Adopt(Native(handle.Release()));
    return {};
}

std::error_code OpenForReadingAt(const std::string& path, File& file, const ReadOptions& options) {
    return OpenFileAt(path, GENERIC_READ, OPEN_EXISTING, options.followLinks, file);
}

std::error_code OpenForWritingAt(const std::string& path, File& file, const WriteOptions& options) {
    DWORD disposition = CREATE_NEW;
    switch (options.creation) {
    case Creation::kNew: disposition = CREATE_NEW; break;
    case Creation::kExisting: disposition = OPEN_EXISTING; break;
    // Emptied once it is open: CREATE_ALWAYS would refuse a hidden file and reset attributes.
    case Creation::kOpenOrCreate:
    case Creation::kTruncate: disposition = OPEN_ALWAYS; break;
    }
    File opened;
    if (const std::error_code error =
            OpenFileAt(path, GENERIC_WRITE, disposition, options.followLinks, opened)) {
        return error;
    }
    if (options.creation == Creation::kTruncate) {
        FILE_END_OF_FILE_INFO end{};
        if (GetFileType(Handle(opened.Native())) == FILE_TYPE_DISK &&
            SetFileInformationByHandle(Handle(opened.Native()), FileEndOfFileInfo, &end,
                                       sizeof end) == 0) {
            return LastError();
        }
    }
    file = std::move(opened);
    return {};
}

// A folder's own path for its handle, in extended form; `fallback` where Windows gives none.
std::string FinalPathOf(HANDLE handle, const std::string& fallback) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (size == 0) return win32::NarrowFromWide(ExtendedPath(fallback));
        if (size < path.size()) {
            path.resize(size);
            return win32::NarrowFromWide(path);
        }
        path.resize(size + 1);
    }
}

std::error_code OpenFolderAt(const std::string& path, Folder& folder, bool followLinks) {
    // Reading the folder's entries is asked for, so that the sharing counts: without deletion
    // shared, nobody renames or removes it while it is open. A folder that may only be entered
    // is opened for its attributes instead (then not held in place).
    bool isFolder = false;
    DWORD error = ERROR_SUCCESS;
    OwnedHandle handle(OpenHandle(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, followLinks,
                                  isFolder, error));
    if (handle.Get() == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
        handle.Reset(OpenHandle(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, OPEN_EXISTING,
                                followLinks, isFolder, error));
    }
    if (handle.Get() == INVALID_HANDLE_VALUE) return Win32Error(error);
    if (!isFolder) return ErrnoError(ENOTDIR);
    const std::string finalPath = FinalPathOf(handle.Get(), path);
    FolderAccess::Set(folder, Native(handle.Release()), finalPath);
    return {};
}

// Windows' file times: 100 ns ticks since 1601-01-01, this many up to 1970-01-01.
constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;

FileTime FromFileTime(LARGE_INTEGER ticks) {
    // To nanoseconds since 1970-01-01, within what 64 bits hold.
    constexpr std::int64_t kMostTicks = INT64_MAX / 100;
    const std::int64_t since1970 = ticks.QuadPart - kTicksTo1970;
    return std::clamp(since1970, -kMostTicks, kMostTicks) * 100;
}

std::error_code StatusOfHandle(HANDLE handle, FileStatus& status) {
    status = FileStatus{};
    SetLastError(NO_ERROR); // GetFileType tells an unknown type from a failure only by it
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return LastError();
    if (type != FILE_TYPE_DISK) return {}; // a console, a pipe, a device: kOther
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (GetFileInformationByHandle(handle, &info) == 0 ||
        GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) == 0) {
        return LastError();
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
        return LastError();
    }
    if (IsNameSurrogate(info.dwFileAttributes, tag.ReparseTag)) {
        status.kind = FileKind::kLink;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.kind = FileKind::kFolder;
    } else {
        status.kind = FileKind::kRegular;
    }
    status.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.links = info.nNumberOfLinks;
    status.modified = FromFileTime(times.LastWriteTime);
    status.changed = FromFileTime(times.ChangeTime);
    FileIdRecord id{};
    if (GetFileInformationByHandleEx(handle, kFileIdInfo, &id, sizeof id) != 0) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        for (int i = 7; i >= 0; --i) {
            low = (low << 8) | id.fileId[i];
            high = (high << 8) | id.fileId[i + 8];
        }
        status.identity = {id.volumeSerialNumber, low, high};
    } else {
        status.identity = {info.dwVolumeSerialNumber,
                           (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
    }
    return {};
}

std::error_code StatusAt(const std::string& path, FileStatus& status, bool followLinks) {
    // Attributes only: no data access is asked for, so another process's sharing never refuses
    // it, and a folder opens as well.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const OwnedHandle handle(CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                         kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) return LastError();
    return StatusOfHandle(handle.Get(), status);
}

struct FindCloser {
    void operator()(HANDLE find) const { FindClose(find); }
};

FileKind KindOf(const WIN32_FIND_DATAW& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    // dwReserved0 holds the reparse tag when the entry is a reparse point.
    if (IsNameSurrogate(attributes, entry.dwReserved0)) return FileKind::kLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kFolder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kOther;
    return FileKind::kRegular;
}

std::error_code ListFolderAt(const std::string& path, std::vector<FolderEntry>& entries) {
    entries.clear();
    const std::wstring wide = ExtendedPath(path);
    // The folder itself first: a missing one or a file fails with its reason here, and an empty
    // drive (where not even "." is found) is still a folder.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ErrnoError(ENOTDIR);
    WIN32_FIND_DATAW entry;
    const std::wstring pattern = wide + (wide.back() == L'\\' ? L"*" : L"\\*");
    const HANDLE first =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::error_code() : LastError();
    }
    const std::unique_ptr<void, FindCloser> find(first);
    for (;;) {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({win32::NarrowFromWide(name), KindOf(entry)});
        }
        if (FindNextFileW(find.get(), &entry) == 0) {
            if (GetLastError() == ERROR_NO_MORE_FILES) break;
            return LastError();
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return {};
}

std::error_code Checked(BOOL result) {
    return result != 0 ? std::error_code() : LastError();
}

std::error_code RemoveFileAt(const std::string& path) {
    const std::wstring wide = ExtendedPath(path);
    if (DeleteFileW(wide.c_str()) != 0) return {};
    const std::error_code error = LastError();
    // A folder is no file to remove, as unlink says on POSIX.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == std::errc::permission_denied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
            FILE_ATTRIBUTE_DIRECTORY) {
        return ErrnoError(EISDIR);
    }
    return error;
}

std::error_code RenameAt(const std::string& from, const std::string& to) {
    const DWORD error = win32::MoveReplacing(ExtendedPath(from), ExtendedPath(to));
    return error == ERROR_SUCCESS ? std::error_code() : Win32Error(error);
}

} // namespace

File File::Adopt(std::intptr_t native) {
    File file;
    file.handle_ = native;
    return file;
}

std::error_code File::Read(char* data, std::size_t size, std::size_t& got) {
    got = 0;
    const DWORD chunk = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (ReadFile(Handle(handle_), data, chunk, &read, nullptr) == 0) {
        const DWORD error = GetLastError();
        // A pipe whose writer is gone has ended, as a POSIX pipe has.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {};
        return Win32Error(error);
    }
    got = read;
    return {};
}

std::error_code File::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (WriteFile(Handle(handle_), bytes.data(), chunk, &written, nullptr) == 0) {
            return LastError();
        }
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code File::Flush() {
    return Checked(FlushFileBuffers(Handle(handle_)));
}

std::error_code File::Close() {
    if (handle_ == kNone) return {};
    return Checked(CloseHandle(Handle(std::exchange(handle_, kNone))));
}

void Folder::Close() {
    if (handle_ != kNone) CloseHandle(Handle(handle_));
    FolderAccess::Reset(*this);
}

std::error_code OpenForReading(std::string_view path, File& file, const ReadOptions& options) {
    return OpenForReadingAt(std::string(path), file, options);
}

std::error_code OpenForReading(const Folder& folder, std::string_view name, File& file,
                               const ReadOptions& options) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return OpenForReadingAt(path, file, options);
}

std::error_code OpenForWriting(std::string_view path, File& file, const WriteOptions& options) {
    return OpenForWritingAt(std::string(path), file, options);
}

std::error_code OpenForWriting(const Folder& folder, std::string_view name, File& file,
                               const WriteOptions& options) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return OpenForWritingAt(path, file, options);
}

std::error_code OpenStandardInput(File& file) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return Win32Error(ERROR_INVALID_HANDLE);
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return LastError();
    }
    file = File::Adopt(Native(copy));
    return {};
}

std::error_code OpenFolder(std::string_view path, Folder& folder, bool followLinks) {
    return OpenFolderAt(std::string(path), folder, followLinks);
}

std::error_code OpenFolder(const Folder& parent, std::string_view name, Folder& folder,
                           bool followLinks) {
    std::string path;
    if (!InFolder(parent, name, path)) return ErrnoError(EINVAL);
    return OpenFolderAt(path, folder, followLinks);
}

std::error_code Status(std::string_view path, FileStatus& status, bool followLinks) {
    return StatusAt(std::string(path), status, followLinks);
}

std::error_code Status(const Folder& folder, std::string_view name, FileStatus& status,
                       bool followLinks) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return StatusAt(path, status, followLinks);
}

std::error_code Status(const File& file, FileStatus& status) {
    return StatusOfHandle(Handle(file.Native()), status);
}

std::error_code Status(const Folder& folder, FileStatus& status) {
    return StatusOfHandle(Handle(folder.Native()), status);
}

std::error_code ListFolder(std::string_view path, std::vector<FolderEntry>& entries) {
    return ListFolderAt(std::string(path), entries);
}

std::error_code ListFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
    return ListFolderAt(folder.Path(), entries);
}

std::error_code MakeFolder(std::string_view path) {
    return Checked(CreateDirectoryW(ExtendedPath(path).c_str(), nullptr));
}

std::error_code MakeFolder(const Folder& folder, std::string_view name) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return MakeFolder(path);
}

std::error_code RemoveFile(std::string_view path) {
    return RemoveFileAt(std::string(path));
}

std::error_code RemoveFile(const Folder& folder, std::string_view name) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return RemoveFileAt(path);
}

std::error_code RemoveFolder(std::string_view path) {
    return Checked(RemoveDirectoryW(ExtendedPath(path).c_str()));
}

std::error_code RemoveFolder(const Folder& folder, std::string_view name) {
    std::string path;
    if (!InFolder(folder, name, path)) return ErrnoError(EINVAL);
    return RemoveFolder(path);
}

std::error_code Rename(std::string_view from, std::string_view to) {
    return RenameAt(std::string(from), std::string(to));
}

std::error_code Rename(const Folder& fromFolder, std::string_view from, const Folder& toFolder,
                       std::string_view to) {
    std::string source;
    std::string target;
    if (!InFolder(fromFolder, from, source) || !InFolder(toFolder, to, target)) {
        return ErrnoError(EINVAL);
    }
    return RenameAt(source, target);
}

std::string EntryNameKey(std::string_view name) {
    const std::wstring wide = win32::WideFromNarrow(name);
    if (wide.empty()) return {};
    // Without LCMAP_LINGUISTIC_CASING: the file system's upper case, one unit for one.
    std::wstring upper(wide.size(), L'\0');
    const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                   static_cast<int>(wide.size()), upper.data(),
                                   static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (size <= 0) return std::string(name);
    upper.resize(static_cast<std::size_t>(size));
    return win32::NarrowFromWide(upper);
}

std::error_code SetModificationTime(std::string_view path, FileTime time) {
    const OwnedHandle handle(CreateFileW(ExtendedPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                         kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (handle.Get() == INVALID_HANDLE_VALUE) return LastError();
    const auto ticks = static_cast<std::uint64_t>(time / 100 + kTicksTo1970);
    FILETIME modified{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    return Checked(SetFileTime(handle.Get(), nullptr, nullptr, &modified));
}

namespace native {

std::string LexicalForm(std::string_view path) {
    return win32::NarrowFromWide(ExtendedPath(path));
}

std::string ParentOf(std::string_view path) {
    return win32::ExtendedParent(path);
}

} // namespace native

} // namespace talvxml::sys
