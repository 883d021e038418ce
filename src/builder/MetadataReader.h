// Reading a component's metadata files: for a conversion run, and for checking its document.
#pragma once

#include "ExportMetadata.h"
#include "OXEUnicodeString.h"

namespace talvxml {

// What joins a folder and an entry name in the paths the run opens and writes.
#ifdef _WIN32
inline constexpr const char* kFolderSeparator = "\\";
#else
inline constexpr const char* kFolderSeparator = "/";
#endif

// Sets the fields of `metadata` that the recognised lines of the metadata file at `path` name;
// a file that cannot be opened or is no regular file changes nothing.
void ReadMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata);

// Reads every metadata file of `folder` (the entries whose names end in "csv") into `metadata`
// in list order, as a conversion of the folder does. Returns 0, or the negative status of
// listing the folder (the reason is then in OXEGetLastErrorText()).
long ReadFolderMetadata(const OXEUnicodeString& folder, ExportMetadata& metadata);

} // namespace talvxml
