// The names around the output document: its folder, and its temporary file beside it.
#pragma once

#include <string>

namespace talvxml::detail {

// The folder part of `path` (the folder to flush, the folder named in messages): "." when it
// has none.
std::string FolderOf(const std::string& path);

// A new name for the temporary file of the document at `finalPath`, in the same folder:
// ".<name>.<16 hexadecimal digits>.tmp", e.g. ".TALVXML.xml.0123456789abcdef.tmp".
// DocumentFile::IsTemporaryName, defined with it, tells such a name.
std::string TemporaryName(const std::string& finalPath);

} // namespace talvxml::detail
