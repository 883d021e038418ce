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
// documents are written without sharing) stays. Returns whether a file or a link named
// TALVXML.xml is there.
bool RemoveTemporaryDocuments(const char* folder) noexcept {
    bool document = false;
    try {
        std::error_code error;
        for (std::filesystem::directory_iterator it(PathFromUtf8(folder), error), end;
             !error && it != end; it.increment(error)) {
            const std::string name = Utf8FromPath(it->path().filename());
            if (name == kDocumentName) {
                std::error_code kind;
                document = it->is_regular_file(kind) || it->is_symlink(kind);
            }
            if (!IsTemporaryDocumentName(name)) continue;
            std::error_code gone;
            std::filesystem::remove(it->path(), gone);
        }
    } catch (...) {
        // No memory for the listing: the files stay, as a killed run leaves them.
    }
    return document;
}

} // namespace

bool RemoveStaleTemporaryDocuments(const char* folder) noexcept {
    return RemoveTemporaryDocuments(folder);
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
    (void)RemoveTemporaryDocuments(folder);
}

} // namespace talvxml::cli
