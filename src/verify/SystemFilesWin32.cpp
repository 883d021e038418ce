// The checker's system calls on Win32: CreateFileW (sharing everything, a folder opened as one),
// GetFileType and GetFileInformationByHandle, ReadFile; a folder of a random name made with
// CreateDirectoryW under GetTempPathW, with a DACL that lets only this user in.
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>

#include "SystemFiles.h"
#include "Win32Errors.h"
#include "Win32Files.h"
#include "Win32Paths.h"

namespace talvxml::verify {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return std::bit_cast<HANDLE>(handle); // kNoHandle is INVALID_HANDLE_VALUE
}

// Owns what LocalAlloc gave.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (memory_ != nullptr) LocalFree(memory_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void** Out() { return &memory_; }
    void* Get() const { return memory_; }

private:
    void* memory_ = nullptr;
};

// The security descriptor "this user only, inherited by what is made inside": a protected DACL
// that allows everything to the process's user and nothing to anyone else. False with
// GetLastError() set.
bool OnlyThisUser(LocalMemory& descriptor) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    const bool known =
        size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0;
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!known) {
        SetLastError(error);
        return false;
    }
    LocalMemory sid;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    if (ConvertSidToStringSidW(user->User.Sid, reinterpret_cast<LPWSTR*>(sid.Out())) == 0) {
        return false;
    }
    const std::wstring sddl =
        L"D:P(A;OICI;FA;;;" + std::wstring(static_cast<const wchar_t*>(sid.Get())) + L")";
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(
               sddl.c_str(), SDDL_REVISION_1,
               reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Out()), nullptr) != 0;
}

} // namespace

void ReadOnlyFile::Close() {
    if (handle_ != kNoHandle) CloseHandle(Handle(handle_));
    handle_ = kNoHandle;
}

bool ReadOnlyFile::Open(const std::string& path, std::string& error) {
    Close();
    // Others may go on writing, renaming or removing the file (a removed one goes once it is
    // closed here). Opening waits on nothing: a pipe without a free instance fails at once, and a
    // folder opens as a folder, which Describe then says is no regular file.
    const HANDLE handle =
        CreateFileW(win32::ExtendedPath(path).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = win32::Win32Reason(GetLastError());
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool ReadOnlyFile::Describe(bool& regular, std::uint64_t& size, std::string& error) const {
    if (!win32::DescribeOpenFile(Handle(handle_), regular, size)) {
        error = win32::Win32Reason(GetLastError());
        return false;
    }
    return true;
}

std::int64_t ReadOnlyFile::Read(char* into, std::size_t capacity, std::string& error) {
    const std::int64_t got = win32::ReadSome(Handle(handle_), into, capacity);
    if (got < 0) error = win32::Win32Reason(GetLastError());
    return got;
}

std::string MakePrivateTemporaryFolder(const std::string& prefix, std::string& error) {
    wchar_t base[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 2, base);
    if (length == 0 || length > MAX_PATH + 1) {
        error = length == 0 ? win32::Win32Reason(GetLastError())
                            : "the temporary folder's name is too long";
        return {};
    }
    LocalMemory descriptor;
    if (!OnlyThisUser(descriptor)) {
        error = win32::Win32Reason(GetLastError());
        return {};
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    std::random_device random;
    DWORD failure = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < 100 && failure == ERROR_ALREADY_EXISTS; ++attempt) {
        char digits[17];
        (void)std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        std::string folder = win32::NarrowFromWide(base) + prefix + digits;
        // Never an existing folder or link: CreateDirectoryW makes a new one or fails.
        if (CreateDirectoryW(win32::ExtendedPath(folder).c_str(), &attributes) != 0) return folder;
        failure = GetLastError();
    }
    error = win32::Win32Reason(failure);
    return {};
}

bool OpenFilesCanBeRemoved() {
    return false;
}

} // namespace talvxml::verify
