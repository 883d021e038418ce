// Paths from and to UTF-8 text: the library's and the command line's strings are UTF-8 on every
// system, while a std::filesystem::path made from a std::string (and its string()) takes the
// system's code page on Windows. Header only, for the command line too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace talvxml {

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace talvxml
