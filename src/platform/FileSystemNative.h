// What FileSystem.cpp, the code of the file-system seam that is the same on every system, asks of
// the system's own half (FileSystemPosix.cpp, FileSystemWin32.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "FileSystem.h"

namespace talvxml::sys {

// Fills in and reads a Folder for the system's half.
struct FolderAccess {
    static void Set(Folder& folder, std::intptr_t handle, std::string path) {
        folder.Close();
        folder.handle_ = handle;
        folder.path_ = std::move(path);
    }
    static void Reset(Folder& folder) {
        folder.handle_ = Folder::kNone;
        folder.path_.clear();
    }
};

namespace native {

// `path` in the form whose lexical parents are the folders that hold it: as it is on POSIX, the
// extended form on Windows.
std::string LexicalForm(std::string_view path);
// The folder that holds `path` (a path in LexicalForm) by its spelling; "" when nothing does
// (a root, or a name in the current folder).
std::string ParentOf(std::string_view path);

} // namespace native

} // namespace talvxml::sys
