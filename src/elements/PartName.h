// A part's name from its file's name: one rule for the conversion and for the checker.
#pragma once

#include <cstddef>
#include <string_view>

#include "FormatNames.h"

namespace talvxml {

// The file name `name` (UTF-8) without its last format::kPartNameCut characters
// ("shaft.shape3d" gives "shaft"); empty when it has no more characters than that.
inline std::string_view PartNameOf(std::string_view name) {
    std::size_t end = name.size();
    for (int cut = 0; cut < format::kPartNameCut && end > 0; ++cut) {
        do {
            --end;
        } while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80);
    }
    return name.substr(0, end);
}

} // namespace talvxml
