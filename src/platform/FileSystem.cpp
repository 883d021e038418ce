// The file-system seam's code that is the same on every system: moves of the handle objects,
// whole small files, the folders of a path made one by one, and what an entry name is.
#include "FileSystem.h"

#include <algorithm>
#include <cerrno>

#include "FileSystemNative.h"

namespace talvxml::sys {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        (void)Close();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kNone);
        path_ = std::move(other.path_);
    }
    return *this;
}

std::error_code ReadWhole(File& file, std::size_t most, std::string& bytes) {
    bytes.clear();
    // A regular file says how much it holds; a pipe or a device is read until it ends.
    FileStatus status;
    if (!Status(file, status) && status.kind == FileKind::kRegular) {
        bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(status.size, most)) + 1);
    }
    char block[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (const std::error_code error = file.Read(block, sizeof block, got)) return error;
        if (got == 0) return {};
        if (got > most - std::min(most, bytes.size())) {
            bytes.clear();
            return ErrnoError(EFBIG);
        }
        bytes.append(block, got);
    }
}

std::error_code ReadSmallFile(std::string_view path, std::size_t most, std::string& bytes) {
    File file;
    if (const std::error_code error = OpenForReading(path, file)) return error;
    return ReadWhole(file, most, bytes);
}

std::error_code MissingFolders(std::string_view path, std::vector<std::string>& missing) {
    missing.clear();
    // From `path` outwards, as long as nothing is there; reversed at the end.
    for (std::string at = native::LexicalForm(path); !at.empty(); at = native::ParentOf(at)) {
        FileStatus status;
        const std::error_code error = Status(at, status);
        // What is there must be a folder to make one in (Windows says the path is not found).
        if (!error && !missing.empty() && status.kind != FileKind::kFolder) {
            return ErrnoError(ENOTDIR);
        }
        if (!error) break;
        if (error != std::errc::no_such_file_or_directory) return error;
        missing.push_back(at);
    }
    std::reverse(missing.begin(), missing.end());
    return {};
}

std::string ParentFolder(std::string_view path) {
    const std::string form = native::LexicalForm(path);
    std::string parent = native::ParentOf(form);
#ifndef _WIN32
    // A name alone lies in the current folder (on Windows the form is absolute).
    if (parent.empty() && !form.empty() && form.find('/') == std::string::npos) parent = ".";
#endif
    return parent;
}

std::error_code MakeFolders(std::string_view path, std::vector<std::string>* made) {
    std::vector<std::string> missing;
    if (const std::error_code error = MissingFolders(path, missing)) return error;
    for (const std::string& folder : missing) {
        const std::error_code error = MakeFolder(folder);
        if (!error) {
            if (made != nullptr) made->push_back(folder);
        } else if (error != std::errc::file_exists) {
            return error; // another process may have made it meanwhile: then it is there
        }
    }
    FileStatus status;
    if (const std::error_code error = Status(path, status)) return error;
    if (status.kind != FileKind::kFolder) return ErrnoError(ENOTDIR);
    return {};
}

bool IsEntryName(std::string_view name) {
#ifdef _WIN32
    constexpr std::string_view kForbidden("/\\\0", 3);
#else
    constexpr std::string_view kForbidden("/\0", 2);
#endif
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(kForbidden) == std::string_view::npos;
}

namespace {

// "Z:" alone: on Windows the current folder of drive Z.
bool IsDriveAlone(std::string_view folder) {
#ifdef _WIN32
    return folder.size() == 2 && folder[1] == ':' &&
           ((folder[0] >= 'A' && folder[0] <= 'Z') || (folder[0] >= 'a' && folder[0] <= 'z'));
#else
    (void)folder;
    return false;
#endif
}

} // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
#else
    constexpr char kSeparator = '/';
    const auto isSeparator = [](char c) { return c == '/'; };
#endif
    std::string path(folder);
    if (!path.empty() && !isSeparator(path.back()) && !IsDriveAlone(folder)) path += kSeparator;
    path += name;
    return path;
}

std::string FolderToJoin(std::string_view folder) {
    std::string spelled(folder);
    if (IsDriveAlone(folder)) spelled += '.';
    return spelled;
}

} // namespace talvxml::sys
