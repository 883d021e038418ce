// Outside text (file names, paths, metadata) made safe to print on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace talvxml::cli {

// `text` with every byte that could steer a terminal, or what it shows, as "\xNN": C0 controls,
// DEL, the C1 controls (U+0080 to U+009F), the marks and overrides of text direction, the line
// and paragraph separators, zero-width characters, and bytes that are not UTF-8. Everything
// else stays as it is.
std::string Printable(std::string_view text);

} // namespace talvxml::cli
