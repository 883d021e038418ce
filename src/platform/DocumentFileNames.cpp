// The document's folder and temporary name, for the POSIX and the Windows document file.
#include "DocumentFileNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "DocumentFile.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace talvxml::detail {

namespace {
// What ends the folder part of a path.
#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

// A temporary name is "." + the final name + "." + kRandomDigits hexadecimal digits + kSuffix.
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;
} // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos) return ".";
    // A file directly under the root: "/a.xml" has its slash at 0, and cutting there would leave
    // an empty path, so the slash itself is kept.
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string TemporaryName(const std::string& finalPath) {
    // One generator per thread, seeded at its first use, so threads need no lock. A name can still
    // be taken already; DocumentFile::Create then asks for another.
    static thread_local std::mt19937_64 random{std::random_device{}() ^
                                               static_cast<std::uint64_t>(getpid())};
    const std::size_t slash = finalPath.find_last_of(kSeparators);
    // Keeps the separator, so the pieces join without adding one; a bare file name gives a bare
    // temporary name.
    const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    // Needs 22 bytes: a dot, 16 digits, ".tmp" and the final null. Zero padding fixes the length,
    // on which IsTemporaryName relies.
    char suffix[32];
    (void)std::snprintf(suffix, sizeof suffix, ".%0*llx%s", static_cast<int>(kRandomDigits),
                        static_cast<unsigned long long>(random()), kSuffix.data());
    return folder + "." + base + suffix;
}

} // namespace talvxml::detail

bool DocumentFile::IsFinalName(std::string_view name, std::string_view finalName) {
#ifdef _WIN32
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // Sizes are compared first because std::equal reads as many bytes of finalName as name has.
    return name.size() == finalName.size() &&
           std::equal(name.begin(), name.end(), finalName.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
#else
    return name == finalName;
#endif
}

bool DocumentFile::IsTemporaryName(std::string_view name, std::string_view finalName) noexcept {
    using talvxml::detail::kRandomDigits;
    using talvxml::detail::kSuffix;
    // For "TALVXML.xml" this is 1 + 11 + 1 + 16 + 4 = 33. The exact length also keeps the indexing
    // below in range.
    if (name.size() != 1 + finalName.size() + 1 + kRandomDigits + kSuffix.size()) return false;
    if (name[0] != '.' || name.substr(1, finalName.size()) != finalName ||
        name[1 + finalName.size()] != '.' || !name.ends_with(kSuffix)) {
        return false;
    }
    // The digits start after both dots, at 13 for an 11-character name. Only lower case passes, as
    // TemporaryName prints with %llx.
    for (const char c : name.substr(2 + finalName.size(), kRandomDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}
