// Paths from and to UTF-8 text: the command line's strings are UTF-8 on every system, while a
// std::filesystem::path made from a std::string takes it in the system's code page on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace talvxml::cli {

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace talvxml::cli
