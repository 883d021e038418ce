// The platform's directory lister.
#pragma once

#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"

// Lists the regular files of `folder` into `entries` as bare names (without the folder), sorted
// by the bytes of the names (UTF-8 on Windows too). A symbolic link counts as what it points to;
// sub-folders, broken links and other kinds of entry are left out (on NTFS: junctions and folder
// links too; other reparse points, such as deduplicated or cloud files, are files). Returns 0, or
// OXE_E_LIST_FOLDER when the folder is missing, is no folder or cannot be read (then `entries` is
// left empty and the reason is in OXEGetLastErrorText()).
long OXEListDirectory(const OXEUnicodeString& folder, OXEListValOXEUnicodeString& entries);
