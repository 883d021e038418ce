// Unlinking the temporary documents of a folder on Windows, where the console's events run on a
// thread of their own, so that listing the folder may allocate.
#include <talvxml/Conversion.h>

#include <filesystem>
#include <system_error>

#include "system/TemporaryDocuments.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

void RemoveTemporaryDocuments(const char* folder) noexcept {
    try {
        std::error_code error;
        for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
             !error && it != end; it.increment(error)) {
            if (!IsTemporaryDocumentName(Utf8FromPath(it->path().filename()))) continue;
            std::error_code gone;
            std::filesystem::remove(it->path(), gone);
        }
    } catch (...) {
        // No memory for the listing: the files stay, as a killed run leaves them.
    }
}

} // namespace talvxml::cli
