// Paths from and to the command line's UTF-8 strings: the library's one definition (a header
// only, so the command line still links nothing but the public API).
#pragma once

#include "platform/Utf8Path.h"

namespace talvxml::cli {
using talvxml::PathFromUtf8;
using talvxml::Utf8FromPath;
} // namespace talvxml::cli
