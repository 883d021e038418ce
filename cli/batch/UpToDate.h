// Whether a component's document is newer than everything it was made from (--update).
#pragma once

#include <string>

namespace talvxml::cli {

// True when `document` is a regular file that begins with an XML declaration, whose modification
// time (to the nanosecond) is later than that of the folder `input` and of each of its direct
// entries that a conversion reads as a file: regular files, and links to them (both the link's and
// the file's time count). A link named `input` counts with its own time too. Anything that cannot
// be looked at, and a time equal to the document's (two changes in one tick of the file system's
// clock), says "not up to date", so the component is converted again. The document itself, when it
// lies in `input`, does not count.
bool DocumentIsUpToDate(const std::string& input, const std::string& document);

} // namespace talvxml::cli
