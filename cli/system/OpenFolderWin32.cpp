// Folders on Windows, held by their paths in extended form, and every call on them through the
// file-system seam: "CON", "COM1.x", "CONIN$", "dot." and "blank " are the names they spell, an
// OUTROOT or a record file may be given in any spelling ("\\?\Z:\out", "//?/Z:/out", "Z:out"),
// and a reparse point (a link, a junction) at the last element is not followed. The files made
// here are handed on as descriptors of the C run time on handles of their own. (Windows has no
// FIFOs.)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/Win32Paths.h"
#include "system/OpenFolder.h"

namespace talvxml::cli {

namespace {

// `path` (UTF-8, any spelling) in extended form, made absolute against the current folders.
std::string Extended(const std::string& path) {
    return win32::NarrowFromWide(win32::ExtendedPath(path));
}

// The last name of a path in extended form that is no root.
std::string LastName(const std::string& extended) {
    return extended.substr(extended.rfind('\\') + 1);
}

// The path of the entry `name` in the folder `folder` (extended form): "." is the folder itself.
// False for a name that is no entry's (a separator in it, ".."), which would reach outside it.
bool EntryPath(const std::string& folder, const std::string& name, std::string& path) {
    if (name == ".") {
        path = folder;
        return true;
    }
    if (!sys::IsEntryName(name)) return false;
    path = sys::JoinPath(folder, name);
    return true;
}

EntryKind KindOf(sys::FileKind kind) {
    switch (kind) {
    case sys::FileKind::kFolder: return EntryKind::kFolder;
    case sys::FileKind::kRegular: return EntryKind::kFile;
    case sys::FileKind::kLink: return EntryKind::kLink;
    case sys::FileKind::kOther: break;
    }
    return EntryKind::kOther;
}

EntryInfo InfoOf(const sys::FileStatus& status) {
    EntryInfo entry;
    entry.kind = KindOf(status.kind);
    entry.identity = FileIdentity{status.identity.device, status.identity.file, status.links,
                                  status.identity.fileHigh};
    return entry;
}

// Sets errno to the class of `error` for the callers that read it, and gives -1.
int Failed(const std::error_code& error) {
    errno = sys::ErrnoOf(error);
    return -1;
}

// A descriptor for writing on `file`, a file this call made (removed again at `path` when no
// descriptor can be had), or -1 with errno.
int DescriptorOfNew(sys::File& file, const std::string& path) {
    const int fd = DescriptorOf(file);
    if (fd >= 0) return fd;
    const int error = errno;
    (void)file.Close();
    (void)sys::RemoveFile(path);
    errno = error;
    return -1;
}

} // namespace

OpenFolder::~OpenFolder() = default;
OpenFolder::OpenFolder(OpenFolder&& other) noexcept = default;
OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept = default;

std::optional<OpenFolder> OpenFolder::Open(const std::string& path, std::string& error) {
    const std::string extended = Extended(path);
    sys::FileStatus status;
    std::error_code failure =
        extended.empty() ? sys::ErrnoError(ENOENT) : sys::Status(extended, status);
    if (!failure && status.kind != sys::FileKind::kFolder) failure = sys::ErrnoError(ENOTDIR);
    if (failure) {
        error = failure.message();
        return std::nullopt;
    }
    OpenFolder folder;
    folder.extended_ = extended;
    folder.path_ = path;
    return folder;
}

std::optional<Located> OpenFolder::Locate(const std::string& path, std::string& error) {
    const std::string extended = Extended(path);
    if (extended.empty()) {
        error = sys::ErrnoError(ENOENT).message();
        return std::nullopt;
    }
    Located located;
    std::string parent = sys::ParentFolder(extended);
    if (parent.empty()) {
        // A root ("\\?\Z:\") is "." in itself, as "/" is on POSIX.
        located.name = ".";
        parent = extended;
    } else {
        located.name = LastName(extended);
        // The folders on the way that do not exist yet, outermost first; the deepest one that
        // does is the parent.
        std::vector<std::string> missing;
        if (const std::error_code failure = sys::MissingFolders(parent, missing)) {
            error = failure.message();
            return std::nullopt;
        }
        for (const std::string& folder : missing) located.missing.push_back(LastName(folder));
        if (!missing.empty()) parent = sys::ParentFolder(missing.front());
    }
    // Opened by its extended path, which the folders' own paths and the guard join with names.
    std::optional<OpenFolder> folder = Open(parent, error);
    if (!folder) return std::nullopt;
    if (located.missing.empty()) located.entry = folder->Look(located.name);
    located.parent = std::move(*folder);
    return located;
}

FileIdentity OpenFolder::Identity() const {
    return IdentityOf(extended_).value_or(FileIdentity{});
}

std::vector<FileIdentity> OpenFolder::IdentitiesUpToRoot() const {
    std::vector<FileIdentity> identities;
    for (std::string at = extended_; !at.empty(); at = sys::ParentFolder(at)) {
        if (const auto identity = IdentityOf(at)) identities.push_back(*identity);
    }
    return identities;
}

EntryInfo OpenFolder::Look(const std::string& name) const {
    std::string path;
    sys::FileStatus status;
    if (!EntryPath(extended_, name, path) || sys::Status(path, status, false)) return {};
    // A link's target is not read: Windows keeps it in the reparse point's data, which only the
    // driver kit's headers describe; the refusal names the link alone.
    return InfoOf(status);
}

bool OpenFolder::MakeFolder(const std::string& name, std::string& error) const {
    std::string path;
    if (!EntryPath(extended_, name, path)) {
        error = sys::ErrnoError(EINVAL).message();
        return false;
    }
    const std::error_code failure = sys::MakeFolder(path);
    if (!failure) return true;
    if (failure == std::errc::file_exists && Look(name).kind == EntryKind::kFolder) return false;
    error = failure.message();
    return false;
}

std::optional<OpenFolder> OpenFolder::OpenSub(const std::string& name, std::string& error) const {
    std::string path;
    const EntryKind kind = Look(name).kind;
    if (kind != EntryKind::kFolder || !EntryPath(extended_, name, path)) {
        // As openat with O_DIRECTORY | O_NOFOLLOW says it.
        const int reason = kind == EntryKind::kMissing ? ENOENT
                           : kind == EntryKind::kLink  ? ELOOP
                                                       : ENOTDIR;
        error = sys::ErrnoError(reason).message();
        return std::nullopt;
    }
    OpenFolder folder;
    folder.extended_ = std::move(path);
    folder.path_ = name == "." ? path_ : sys::JoinPath(path_, name);
    return folder;
}

bool OpenFolder::RemoveFile(const std::string& name) const {
    std::string path;
    return EntryPath(extended_, name, path) && !sys::RemoveFile(path);
}

bool OpenFolder::RemoveFolder(const std::string& name) const {
    std::string path;
    return EntryPath(extended_, name, path) && !sys::RemoveFolder(path);
}

int OpenFolder::CreateNewFile(const std::string& name) const {
    std::string path;
    if (!EntryPath(extended_, name, path)) return Failed(sys::ErrnoError(EINVAL));
    sys::File file;
    if (const std::error_code error = sys::OpenForWriting(path, file)) return Failed(error);
    return DescriptorOfNew(file, path);
}

int OpenFolder::OpenExisting(const std::string& name) const {
    std::string path;
    if (!EntryPath(extended_, name, path)) return Failed(sys::ErrnoError(EINVAL));
    sys::WriteOptions options;
    options.creation = sys::Creation::kExisting; // a link there fails the open
    sys::File file;
    if (const std::error_code error = sys::OpenForWriting(path, file, options))
        return Failed(error);
    return DescriptorOf(file);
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

bool DescriptorWritable(int) {
    return true; // OwnDescriptorNamed names none
}

std::optional<DescriptorPlace> PlaceOfDescriptor(int) {
    return std::nullopt; // OwnDescriptorNamed names none
}

namespace {

// A handle of its own to what `handle` is open on, not inherited; null when none can be had.
HANDLE CopyOf(HANDLE handle) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
        return nullptr;
    }
    return copy;
}

} // namespace

EntryInfo DescribeDescriptor(int fd) {
    // Through the seam, so that the identity is the one Look gives.
    const sys::File file = FileOfDescriptor(fd);
    sys::FileStatus status;
    if (!file.IsOpen() || sys::Status(file, status)) return {};
    return InfoOf(status);
}

void WaitOnWrites(int) {}

void* HandleOfDescriptor(int fd) {
    // The C library hands the HANDLE out as an integer: the cast is the documented way back.
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); // NOLINT(performance-no-int-to-ptr)
}

sys::File FileOfDescriptor(int fd) {
    const HANDLE copy = CopyOf(HandleOfDescriptor(fd));
    return copy != nullptr ? sys::File::Adopt(std::bit_cast<std::intptr_t>(copy)) : sys::File();
}

int DescriptorOf(const sys::File& file) {
    const HANDLE copy = CopyOf(std::bit_cast<HANDLE>(file.Native()));
    if (copy == nullptr) return Failed(sys::LastError());
    const int fd = _open_osfhandle(std::bit_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
    if (fd < 0) CloseHandle(copy);
    return fd;
}

} // namespace talvxml::cli
