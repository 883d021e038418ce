// The platform's directory lister, and the listing that keeps its folder open to read entries.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "InputFile.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"

// Lists the regular files of `folder` into `entries` as bare names (without the folder), sorted
// by the bytes of the names (UTF-8 on Windows too). A symbolic link counts as what it points to;
// sub-folders, broken links and other kinds of entry are left out (on NTFS: junctions and folder
// links too; other reparse points, such as deduplicated or cloud files, are files). Returns 0, or
// OXE_E_LIST_FOLDER when the folder is missing, is no folder or cannot be read (then `entries` is
// left empty and the reason is in OXEGetLastErrorText()).
long OXEListDirectory(const OXEUnicodeString& folder, OXEListValOXEUnicodeString& entries);

namespace talvxml {

// A folder listed once and then read through the same opening: on POSIX its descriptor, so that
// each entry is opened relative to the folder that was listed (its path is not looked up again,
// whatever is renamed meanwhile); on Windows by its path.
//
//     InputFolder folder;
//     OXEListValOXEUnicodeString parts, others;
//     OXEListValOXEUnicodeString* lists[] = {&parts, &others};
//     folder.List(path, [](std::string_view name) { return name.ends_with("csv") ? 1 : 0; },
//                 lists);
//     InputFile file;
//     std::error_code error;
//     folder.OpenEntry(file, others[1].ConvertToChar(), error);
class InputFolder {
public:
    // The index in `lists` of the list that a listed name goes into, or -1 for none.
    using Grouping = std::function<int(std::string_view name)>;

    InputFolder() = default;
    ~InputFolder();
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    // Lists `folder` as OXEListDirectory does, each name into the list that `group` names (all
    // into the first when `group` is empty), each list sorted by the bytes of its names, and
    // keeps the folder open for OpenEntry. Returns 0 or OXE_E_LIST_FOLDER, as OXEListDirectory.
    long List(const OXEUnicodeString& folder, const Grouping& group,
              std::span<OXEListValOXEUnicodeString* const> lists);

    // Opens the listed entry `name` (its narrow form) for reading, as InputFile::Open opens the
    // folder's path joined with the name.
    InputFile::Opened OpenEntry(InputFile& file, const char* name, std::error_code& error) const;

private:
#ifdef _WIN32
    std::string path_; // the folder, as listed
#else
    void* dir_ = nullptr; // the DIR of the listing, whose descriptor stays open
#endif
};

} // namespace talvxml
