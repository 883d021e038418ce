// The temporary documents of a folder on Windows, where folders have no lock of the kind
// PendingDocument holds on POSIX: a batch there takes every temporary document in a component's
// folder for a killed run's (batches into one OUTROOT do not see each other), and the console's
// events run on a thread of their own, so that listing a folder may allocate.
#include <talvxml/Conversion.h>

#include <filesystem>
#include <system_error>

#include "system/TemporaryDocuments.h"
#include "system/Utf8Path.h"

namespace talvxml::cli {

namespace {

// Removes every temporary document in `folder`: a file that a live writer holds open (Windows
// documents are written without sharing) stays.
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

} // namespace

void RemoveStaleTemporaryDocuments(const char* folder) noexcept {
    RemoveTemporaryDocuments(folder);
}

void RemoveUnusedEmptyFolder(const char* folder) noexcept {
    try {
        std::error_code error;
        std::filesystem::remove(PathFromUtf8(folder), error); // only while it is empty
    } catch (...) {
        // No memory for the path: the empty folder stays.
    }
}

void RemoveOwnTemporaryDocuments(const char* folder) noexcept {
    RemoveTemporaryDocuments(folder);
}

} // namespace talvxml::cli
