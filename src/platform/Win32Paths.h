// Windows paths and names: the platform's narrow (UTF-8) text to and from UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace talvxml::win32 {

// The narrow form of a UTF-16 name as the platform string takes it: UTF-8, and an unpaired
// surrogate (NTFS names may hold one) as its three-byte form, so that WideFromNarrow gives the
// very same name back and the file opens again.
std::string NarrowFromWide(std::wstring_view wide);

// UTF-16 of narrow text: UTF-8 (unpaired surrogates included, see NarrowFromWide), or, when the
// text is not UTF-8, its Windows-1252 reading, as the platform string reads such text.
std::wstring WideFromNarrow(std::string_view narrow);

// The extended-length form of a narrow path, for every Win32 call the platform layer makes on a
// path: ExtendedForm (ExtendedPath.h) against this process's current folders, in UTF-16. In that
// form a path may be longer than MAX_PATH, and each name is taken as it is: "CON" or "a." name
// files of those names, not a device or "a". An empty path stays empty.
std::wstring ExtendedPath(std::string_view narrow);

} // namespace talvxml::win32
