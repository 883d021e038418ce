// The document's temporary file and its move into place, on Win32 calls.
//
// What stands on Windows for the POSIX flushes (see DocumentFile.h for the steps):
// - Flush is FlushFileBuffers, on the open handle or, once the file is closed, on a handle
//   opened again by its name.
// - Rename is MoveFileExW with MOVEFILE_WRITE_THROUGH: the rename is on disk when the call
//   returns. Windows offers no flush of a folder that an ordinary user may make, so the rename
//   is made lasting by itself, as the POSIX rename is by FlushFolder afterwards. A rename that
//   lasts must never name bytes that do not: a document not flushed since it was last written
//   is flushed first. A move that a scanner, an indexer or a sync tool refuses for a moment is
//   tried again (win32::MoveReplacing: 7 tries within 0.63 s), then fails with the reason in
//   Windows' words.
// - FlushFolder therefore has nothing left to write: it only checks that the folder is there,
//   so that it fails where the POSIX one fails.
// - FlushFileSystem is FlushFileBuffers on the volume, which Windows allows to administrators
//   only; without that right it fails and says so, and a host flushes each document instead.
#include <windows.h>

#include <cerrno>

#include "DocumentFile.h"
#include "DocumentFileNames.h"
#include "FileSystem.h"
#include "OXEStatus.h"
#include "PlatformFaults.h"
#include "Win32Errors.h"
#include "Win32Files.h"
#include "Win32Paths.h"

using talvxml::detail::FolderOf;
using talvxml::detail::TemporaryName;
using talvxml::win32::ExtendedPath;
using talvxml::win32::OXEFailWin32;

namespace {

// Closes `handle` when it goes.
class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : handle_(handle) {}
    ~HandleCloser() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;

private:
    HANDLE handle_;
};

// The volume that holds `wide` (an extended path), as the name CreateFileW opens it by
// ("\\?\Volume{...}", no final backslash), or empty with the Win32 error in `error`.
std::wstring VolumeOf(const std::wstring& wide, DWORD& error) {
    std::wstring mountPoint(wide.size() + 2, L'\0');
    if (GetVolumePathNameW(wide.c_str(), mountPoint.data(),
                           static_cast<DWORD>(mountPoint.size())) == 0) {
        error = GetLastError();
        return {};
    }
    mountPoint.resize(wcslen(mountPoint.c_str()));
    if (!mountPoint.empty() && mountPoint.back() != L'\\') mountPoint += L'\\';
    // The mount point as the next call takes it, as a drive or a folder on one (C:\, C:\mnt\).
    constexpr std::wstring_view kExtended = L"\\\\?\\";
    if (mountPoint.starts_with(kExtended) && mountPoint.size() > kExtended.size() + 1 &&
        mountPoint[kExtended.size() + 1] == L':') {
        mountPoint.erase(0, kExtended.size());
    }
    wchar_t volume[MAX_PATH + 1] = {};
    if (GetVolumeNameForVolumeMountPointW(mountPoint.c_str(), volume, MAX_PATH + 1) == 0) {
        error = GetLastError();
        return {};
    }
    std::wstring name(volume);
    if (!name.empty() && name.back() == L'\\') name.pop_back();
    return name;
}

// Flushes the volume that holds `wide` (an extended path); `path` names it in the reason.
long FlushVolumeOf(const std::wstring& wide, const std::string& path) {
    if (talvxml::faults::FolderFlushFails()) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", path, EIO);
    }
    DWORD error = ERROR_SUCCESS;
    const std::wstring volume = VolumeOf(wide, error);
    if (volume.empty()) {
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot find the volume to flush of", path,
                            error);
    }
    const HANDLE handle =
        CreateFileW(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
    const HandleCloser closer(handle);
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) == 0) error = GetLastError();
    if (error == ERROR_SUCCESS) return OXE_OK;
    OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush file system of", path, error);
    if (error == ERROR_ACCESS_DENIED) {
        OXESetLastErrorText(OXEGetLastErrorText() +
                            " (Windows flushes a whole volume for administrators only; flush "
                            "each document instead)");
    }
    return OXE_E_FINISH_DOCUMENT;
}

// What FlushFolder can do on Windows for the folder `wide` (an extended path; `path` names it in
// the reason): fail, as on POSIX, when it is no folder. The renames are written through.
long CheckFolder(const std::wstring& wide, const std::string& path) {
    if (talvxml::faults::FolderFlushFails()) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush folder", path, EIO);
    }
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush folder", path, GetLastError());
    }
    const HandleCloser closer(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush folder", path, GetLastError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return OXEFail(OXE_E_FINISH_DOCUMENT, "cannot flush folder", path, ENOTDIR);
    }
    return OXE_OK;
}

} // namespace

long DocumentFile::Create(const std::string& finalPath, std::unique_ptr<DocumentFile>& file) {
    // Absolute once, here: a host that changes its current folder later changes nothing.
    NativeFolder folder;
    folder.folder = ExtendedPath(FolderOf(finalPath));
    folder.final = ExtendedPath(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TemporaryName(finalPath);
        folder.temporary = ExtendedPath(temp);
        // CREATE_NEW: never an existing file, nor a link of that name (it exists too). No other
        // handle may open it while it is written.
        const HANDLE handle = CreateFileW(folder.temporary.c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            try {
                file.reset(new DocumentFile(finalPath, std::move(temp), handle, std::move(folder)));
            } catch (...) {
                // No memory for the document: the file is not left behind, nor held open.
                CloseHandle(handle);
                DeleteFileW(folder.temporary.c_str());
                throw;
            }
            return OXE_OK;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return OXEFailWin32(OXE_E_CREATE_DOCUMENT, "cannot create document in folder",
                                FolderOf(finalPath), error);
        }
    }
    return OXEFail(OXE_E_CREATE_DOCUMENT, "cannot create document in folder", FolderOf(finalPath),
                   EEXIST);
}

DocumentFile::~DocumentFile() {
    Discard();
}

std::string DocumentFile::Folder() const {
    return FolderOf(finalPath_);
}

void DocumentFile::Discard() {
    if (fd_ != nullptr) {
        CloseHandle(fd_);
        fd_ = nullptr;
    }
    if (renamed_ || discarded_) return;
    // Once only: the name may belong to another writer's file afterwards.
    discarded_ = true;
    DeleteFileW(folder_.temporary.c_str());
}

long DocumentFile::Write(const char* data, std::size_t size) {
    if (fd_ == nullptr) return OXE_E_WRITE_DOCUMENT;
    while (size > 0) {
        const DWORD chunk = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (WriteFile(fd_, data, chunk, &written, nullptr) == 0) {
            return OXEFailWin32(OXE_E_WRITE_DOCUMENT, "cannot write document", finalPath_,
                                GetLastError());
        }
        data += written;
        size -= written;
        written_ += written;
        flushed_ = false;
    }
    return OXE_OK;
}

long DocumentFile::Commit() {
    if (renamed_) return OXE_OK;
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    long status = Flush();
    if (status < 0) {
        Discard();
        return status;
    }
    // Written through: the move is on disk when Rename returns, and FlushFolder has nothing
    // left to do.
    return Rename();
}

long DocumentFile::Close() {
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    if (fd_ == nullptr) return OXE_OK;
    const HANDLE handle = fd_;
    fd_ = nullptr;
    if (CloseHandle(handle) == 0) {
        const DWORD error = GetLastError();
        Discard();
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot close document", finalPath_, error);
    }
    return OXE_OK;
}

long DocumentFile::Flush() {
    if (discarded_) return OXE_E_FINISH_DOCUMENT;
    HANDLE handle = fd_;
    if (handle == nullptr) {
        // Closed before: flushed through a handle of its own, which must be able to write.
        // FILE_FLAG_OPEN_REPARSE_POINT: a link put in its place is not followed.
        const std::wstring& path = renamed_ ? folder_.final : folder_.temporary;
        handle = CreateFileW(path.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_,
                                GetLastError());
        }
    }
    const HandleCloser closer(handle == fd_ ? INVALID_HANDLE_VALUE : handle);
    if (FlushFileBuffers(handle) == 0) {
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_,
                            GetLastError());
    }
    flushed_ = true;
    return OXE_OK;
}

long DocumentFile::Rename() {
    if (renamed_) return OXE_OK;
    long status = flushed_ ? OXE_OK : Flush();
    if (status >= 0) status = Close();
    if (status < 0) {
        Discard();
        return status;
    }
    // A read-only document stays as it is, as Windows keeps it (Wine would replace it).
    const std::wstring& finalWide = folder_.final;
    const DWORD existing = GetFileAttributesW(finalWide.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
        Discard();
        OXEFail(OXE_E_FINISH_DOCUMENT, "cannot move document into place", finalPath_, EACCES);
        OXESetLastErrorText(OXEGetLastErrorText() + " (the document there is read-only)");
        return OXE_E_FINISH_DOCUMENT;
    }
    // One rename on the volume, as on POSIX: a reader sees the earlier document or the new one,
    // never a part. A file or a link of the final name is replaced, never written through; one
    // that another process holds open stays as it is and the move fails. WRITE_THROUGH: the
    // move is on disk when it returns (Windows has no folder flush to do it afterwards).
    const DWORD error = talvxml::win32::MoveReplacing(folder_.temporary, finalWide);
    if (error != ERROR_SUCCESS) {
        Discard();
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot move document into place", finalPath_,
                            error);
    }
    renamed_ = true;
    return OXE_OK;
}

long DocumentFile::RenameKeepingReplaced() {
    // Windows exchanges no names: the earlier document is replaced, and freed, by the move.
    return Rename();
}

long DocumentFile::RemoveReplaced() {
    return OXE_OK;
}

std::uint64_t DocumentFile::FileSystemId() {
    if (!fileSystemKnown_) {
        fileSystemKnown_ = true;
        talvxml::sys::FileStatus status;
        fileSystem_ = talvxml::sys::Status(Folder(), status) ? 0 : status.identity.device;
    }
    return fileSystem_;
}

long DocumentFile::FlushOwnFolder() {
    return CheckFolder(folder_.folder, Folder());
}

long DocumentFile::FlushOwnFileSystem() {
    return FlushVolumeOf(folder_.folder, Folder());
}

long DocumentFile::FlushFolder(const std::string& folder) {
    return CheckFolder(ExtendedPath(folder), folder);
}

long DocumentFile::FlushFileSystem(const std::string& path) {
    return FlushVolumeOf(ExtendedPath(path), path);
}
