// The document's temporary file and its move into place, on Win32 calls.
#include <windows.h>

#include <cerrno>

#include "DocumentFile.h"
#include "DocumentFileNames.h"
#include "OXEStatus.h"
#include "Win32Errors.h"
#include "Win32Paths.h"

using talvxml::detail::FolderOf;
using talvxml::detail::TemporaryName;
using talvxml::win32::ExtendedPath;
using talvxml::win32::OXEFailWin32;

DocumentFile::DocumentFile(std::string finalPath, std::string tempPath, NativeFile fd)
    : finalPath_(std::move(finalPath)), tempPath_(std::move(tempPath)), fd_(fd) {}

long DocumentFile::Create(const std::string& finalPath, std::unique_ptr<DocumentFile>& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TemporaryName(finalPath);
        // CREATE_NEW: never an existing file, nor a link of that name (it exists too). No other
        // handle may open it while it is written.
        const HANDLE handle = CreateFileW(ExtendedPath(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.reset(new DocumentFile(finalPath, std::move(temp), handle));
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
    if (!committed_) Discard();
}

void DocumentFile::Discard() {
    if (fd_ != nullptr) {
        CloseHandle(fd_);
        fd_ = nullptr;
    }
    DeleteFileW(ExtendedPath(tempPath_).c_str());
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
    }
    return OXE_OK;
}

long DocumentFile::Commit() {
    if (committed_) return OXE_OK;
    if (fd_ == nullptr) return OXE_E_FINISH_DOCUMENT;
    if (FlushFileBuffers(fd_) == 0) {
        const DWORD error = GetLastError();
        Discard();
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot flush document", finalPath_, error);
    }
    const HANDLE handle = fd_;
    fd_ = nullptr;
    if (CloseHandle(handle) == 0) {
        const DWORD error = GetLastError();
        Discard();
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot close document", finalPath_, error);
    }
    // A read-only document stays as it is, as Windows keeps it (Wine would replace it).
    const std::wstring finalWide = ExtendedPath(finalPath_);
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
    // move is on disk when it returns.
    if (MoveFileExW(ExtendedPath(tempPath_).c_str(), finalWide.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD error = GetLastError();
        Discard();
        return OXEFailWin32(OXE_E_FINISH_DOCUMENT, "cannot move document into place", finalPath_,
                            error);
    }
    committed_ = true;
    return OXE_OK;
}
