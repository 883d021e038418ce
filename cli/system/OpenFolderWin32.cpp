// Folders on Windows, held by their absolute paths: std::filesystem and the C library's
// descriptors, a reparse point (a link, a junction) at the last element not followed. (Windows
// has no FIFOs; its device names are left to the platform layer's extended paths.)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "system/OpenFolder.h"
#include "system/Utf8Path.h"

namespace fs = std::filesystem;

namespace talvxml::cli {

namespace {

fs::path Native(const std::wstring& folder, const std::string& name) {
    return fs::path(folder) / PathFromUtf8(name);
}

} // namespace

OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;

std::optional<OpenFolder> OpenFolder::Open(const std::string& path, std::string& error) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(PathFromUtf8(path), failure);
    if (failure || !fs::is_directory(absolute, failure)) {
        error = failure ? failure.message()
                        : std::make_error_code(std::errc::not_a_directory).message();
        return std::nullopt;
    }
    OpenFolder folder;
    folder.native_ = absolute.native();
    folder.path_ = path;
    return folder;
}

std::optional<Located> OpenFolder::Locate(const std::string& path, std::string& error) {
    std::error_code failure;
    fs::path at = fs::absolute(PathFromUtf8(path), failure).lexically_normal();
    if (failure) {
        error = failure.message();
        return std::nullopt;
    }
    if (!at.has_filename() && at.has_relative_path()) at = at.parent_path();
    Located located;
    located.name = at.has_filename() ? Utf8FromPath(at.filename()) : ".";
    fs::path parent = at.has_filename() ? at.parent_path() : at;
    while (!fs::exists(parent, failure) && parent.has_relative_path()) {
        located.missing.insert(located.missing.begin(), Utf8FromPath(parent.filename()));
        parent = parent.parent_path();
    }
    std::optional<OpenFolder> folder = Open(Utf8FromPath(parent), error);
    if (!folder) return std::nullopt;
    if (located.missing.empty()) located.entry = folder->Look(located.name);
    located.parent = std::move(*folder);
    return located;
}

FileIdentity OpenFolder::Identity() const {
    return IdentityOf(Utf8FromPath(fs::path(native_))).value_or(FileIdentity{});
}

std::vector<FileIdentity> OpenFolder::IdentitiesUpToRoot() const {
    std::vector<FileIdentity> identities;
    for (fs::path at(native_); !at.empty(); at = at.parent_path()) {
        if (const auto identity = IdentityOf(Utf8FromPath(at))) identities.push_back(*identity);
        if (at == at.parent_path()) break;
    }
    return identities;
}

EntryInfo OpenFolder::Look(const std::string& name) const {
    EntryInfo entry;
    std::error_code failure;
    const fs::path path = Native(native_, name);
    const fs::file_status status = fs::symlink_status(path, failure);
    if (failure || !fs::exists(status)) return entry;
    if (fs::is_symlink(status)) {
        entry.kind = EntryKind::kLink;
        entry.target = Utf8FromPath(fs::read_symlink(path, failure));
        return entry;
    }
    entry.kind = fs::is_directory(status)      ? EntryKind::kFolder
                 : fs::is_regular_file(status) ? EntryKind::kFile
                                               : EntryKind::kOther;
    entry.identity = IdentityOf(Utf8FromPath(path)).value_or(FileIdentity{});
    return entry;
}

bool OpenFolder::MakeFolder(const std::string& name, std::string& error) const {
    std::error_code failure;
    if (fs::create_directory(Native(native_, name), failure)) return true;
    if (failure) error = failure.message();
    return false;
}

std::optional<OpenFolder> OpenFolder::OpenSub(const std::string& name, std::string& error) const {
    if (Look(name).kind != EntryKind::kFolder) {
        error = std::make_error_code(std::errc::not_a_directory).message();
        return std::nullopt;
    }
    OpenFolder folder;
    folder.native_ = Native(native_, name).native();
    folder.path_ = path_ + (path_.empty() || path_.back() == '/' ? "" : "/") + name;
    return folder;
}

bool OpenFolder::RemoveFile(const std::string& name) const {
    return DeleteFileW(Native(native_, name).c_str()) != 0;
}

bool OpenFolder::RemoveFolder(const std::string& name) const {
    return RemoveDirectoryW(Native(native_, name).c_str()) != 0;
}

int OpenFolder::CreateNewFile(const std::string& name) const {
    return _wopen(Native(native_, name).c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

int OpenFolder::OpenExisting(const std::string& name) const {
    if (Look(name).kind == EntryKind::kLink) {
        errno = ELOOP;
        return -1;
    }
    return _wopen(Native(native_, name).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int EmptyFile(int fd) {
    if (_chsize_s(fd, 0) != 0) return -1;
    return _lseeki64(fd, 0, SEEK_SET) == 0 ? 0 : -1;
}

void CloseFile(int fd) {
    if (fd >= 0) _close(fd);
}

int OwnDescriptorNamed(const std::string&) {
    return -1; // no such names on Windows
}

int CopyDescriptor(int fd) {
    return _dup(fd);
}

std::optional<DescriptorPlace> PlaceOfDescriptor(int) {
    return std::nullopt; // OwnDescriptorNamed names none
}

EntryInfo DescribeDescriptor(int fd) {
    EntryInfo entry;
    const HANDLE handle = HandleOfDescriptor(fd);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        entry.kind = EntryKind::kOther;
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) return entry;
    entry.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::kFolder
                                                                         : EntryKind::kFile;
    entry.identity =
        FileIdentity{info.dwVolumeSerialNumber,
                     (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     info.nNumberOfLinks};
    return entry;
}

void WaitOnWrites(int) {}

void* HandleOfDescriptor(int fd) {
    // The C library hands the HANDLE out as an integer: the cast is the documented way back.
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr)
}

} // namespace talvxml::cli
