// --update on Windows: the modification times of the folder, its files and the document, as
// std::filesystem gives them (100 ns on NTFS).
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "batch/UpToDate.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

namespace fs = std::filesystem;

bool DocumentIsUpToDate(const std::string& input, const std::string& document) {
    std::error_code error;
    const fs::path doc = PathFromUtf8(document);
    if (!fs::is_regular_file(doc, error)) return false;
    {
        std::ifstream in(doc, std::ios::binary);
        char start[6] = {};
        if (!in.read(start, sizeof start) || std::string_view(start, sizeof start) != "<?xml ") {
            return false;
        }
    }
    const fs::file_time_type made = fs::last_write_time(doc, error);
    if (error) return false;
    const fs::path folder = PathFromUtf8(input);
    const fs::file_time_type folderTime = fs::last_write_time(folder, error);
    if (error || !(folderTime < made) || !fs::is_directory(folder, error)) return false;
    for (fs::directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        if (error) return false;
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue; // folders and devices are not read
        if (fs::equivalent(it->path(), doc, kind)) continue;
        const fs::file_time_type time = it->last_write_time(kind);
        if (kind || !(time < made)) return false;
    }
    return !error;
}

} // namespace talvxml::cli
