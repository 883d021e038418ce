// The checker's scratch folder on Windows: a new folder under GetTempPathW, TMP set to it (which
// GetTempPathW, and so the checker, takes first).
#include <windows.h>

#include <cstdio>
#include <random>

#include "platform/Win32Paths.h"
#include "system/ScratchFolder.h"

namespace talvxml::cli::scratch {

std::string MakePrivateFolder() {
    wchar_t base[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 2, base);
    if (length == 0 || length > MAX_PATH + 1) return "";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[17];
        (void)std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        std::string folder = win32::NarrowFromWide(base) + "talvxml-" + digits;
        // GetTempPathW gives the checker at most MAX_PATH units, its final "\" among them.
        if (win32::WideFromNarrow(folder).size() + 1 > MAX_PATH) return "";
        // Never an existing folder or link: CreateDirectoryW makes a new one or fails.
        if (CreateDirectoryW(win32::ExtendedPath(folder).c_str(), nullptr) != 0) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

std::optional<std::string> TemporaryFolderVariable() {
    const DWORD size = GetEnvironmentVariableW(L"TMP", nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"TMP", value.data(), size);
    if (got == 0 || got >= size) return std::nullopt;
    value.resize(got);
    return win32::NarrowFromWide(value);
}

void SetTemporaryFolderVariable(const std::optional<std::string>& value) {
    (void)SetEnvironmentVariableW(L"TMP", value ? win32::WideFromNarrow(*value).c_str() : nullptr);
}

} // namespace talvxml::cli::scratch
