// Whether two folder names name the same folder.
#pragma once

#include "OXEUnicodeString.h"

namespace talvxml {

// True when both names lead to one and the same existing folder (the same identity,
// sys::FileIdentity: device and inode, links followed), however they are spelled. False when
// either does not exist.
bool IsSameFolder(const OXEUnicodeString& a, const OXEUnicodeString& b);

} // namespace talvxml
