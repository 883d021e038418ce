// The temporary documents of a folder on Windows, where folders have no lock of the kind
// PendingDocument holds on POSIX: a batch there takes every temporary document in a component's
// folder for a killed run's (batches into one OUTROOT do not see each other), and the console's
// events run on a thread of their own, so that listing a folder may allocate. Every call goes
// through the file-system seam, so that a folder named "CON" or "dot." is that folder.
#include <talvxml/Conversion.h>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "system/TemporaryDocuments.h"

namespace talvxml::cli {

namespace {

// Removes every temporary document in `folder`: a file that a live writer holds open (Windows
// documents are written without sharing) stays. Returns whether a file or a link named
// TALVXML.xml is there, in any case (Windows takes "talvxml.xml" for it, and the commit replaces
// it).
bool RemoveTemporaryDocuments(const char* folder) noexcept {
    bool document = false;
    try {
        std::vector<sys::FolderEntry> entries;
        if (sys::ListFolder(folder, entries)) return false;
        const std::string documentKey = sys::EntryNameKey(kDocumentName);
        for (const sys::FolderEntry& entry : entries) {
            if (sys::EntryNameKey(entry.name) == documentKey) {
                document =
                    entry.kind == sys::FileKind::kRegular || entry.kind == sys::FileKind::kLink;
            }
            if (!IsTemporaryDocumentName(entry.name)) continue;
            (void)sys::RemoveFile(sys::JoinPath(folder, entry.name));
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
        (void)sys::RemoveFolder(folder); // only while it is empty
    } catch (...) {
        // No memory for the path's extended form: the empty folder stays.
    }
}

void RemoveOwnTemporaryDocuments(const char* folder) noexcept {
    (void)RemoveTemporaryDocuments(folder);
}

} // namespace talvxml::cli
