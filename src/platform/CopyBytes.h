// Copying a few bytes without a call: what the XML writer and the group patterns copy most.
#pragma once

#include <cstddef>
#include <cstring>

namespace talvxml::detail {

// Copies `size` bytes from `from` to `to` (not overlapping), reading and writing none past them;
// up to 32 bytes in a few moves of fixed size, inline. Returns the end of the copy.
inline char* CopyBytes(char* to, const char* from, std::size_t size) {
    if (size > 32) {
        std::memcpy(to, from, size);
    } else if (size >= 16) {
        std::memcpy(to, from, 16); // two copies that overlap in the middle
        std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
    return to + size;
}

} // namespace talvxml::detail
