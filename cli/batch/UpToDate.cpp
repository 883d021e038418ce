// --update: the modification times of the folder, its files and the document at the file
// system's full resolution (nanoseconds on most POSIX file systems, 100 ns on NTFS), through the
// file-system seam, the same rule on every system.
#include "batch/UpToDate.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FileSystem.h"

namespace talvxml::cli {

namespace {

using sys::FileKind;
using sys::FileStatus;

// Whether the file `path` begins as a document does, with an XML declaration: an empty file or
// one of other text is no document, whatever its time.
bool BeginsAsXml(const std::string& path) {
    constexpr std::string_view kStart = "<?xml ";
    sys::File file;
    if (sys::OpenForReading(path, file)) return false;
    char start[kStart.size()];
    std::size_t have = 0;
    while (have < sizeof start) {
        std::size_t got = 0;
        if (file.Read(start + have, sizeof start - have, got) || got == 0) return false;
        have += got;
    }
    return std::string_view(start, sizeof start) == kStart;
}

} // namespace

bool DocumentIsUpToDate(const std::string& input, const std::string& document) {
    // The document itself, not what a link of its name points to: a link is replaced by the run.
    FileStatus doc;
    if (sys::Status(document, doc, false) || doc.kind != FileKind::kRegular) return false;
    if (!BeginsAsXml(document)) return false;
    // Older than the document: not changed since it was made.
    const auto older = [&doc](const FileStatus& status) { return doc.modified > status.modified; };

    // A link named `input` counts with its own time: a new link names another folder.
    FileStatus self;
    if (sys::Status(input, self, false) || (self.kind == FileKind::kLink && !older(self))) {
        return false;
    }
    sys::Folder folder;
    FileStatus folderStatus;
    if (sys::OpenFolder(input, folder) || sys::Status(folder, folderStatus)) return false;
    // Converted into itself, the folder changed when the document was renamed into it, after
    // its stamp: what counts is that nothing changed the folder after that rename (the
    // document's last change).
    FileStatus documentFolder;
    const bool intoItself = !sys::Status(sys::ParentFolder(document), documentFolder) &&
                            documentFolder.identity.IsKnown() &&
                            documentFolder.identity == folderStatus.identity;
    const sys::FileTime renamed = doc.changed + static_cast<sys::FileTime>(kRenameSkew.count());
    if (intoItself ? folderStatus.modified > renamed : !older(folderStatus)) return false;

    std::vector<sys::FolderEntry> entries;
    if (sys::ListFolder(folder, entries)) return false;
    for (const sys::FolderEntry& entry : entries) {
        FileStatus link;
        if (sys::Status(folder, entry.name, link, false)) return false; // gone meanwhile
        FileStatus file = link;
        if (link.kind == FileKind::kLink) {
            // A new link changes what is read, so its own time counts; a broken one is no
            // file of the component.
            if (!older(link)) return false;
            if (sys::Status(folder, entry.name, file)) continue;
        }
        if (file.kind != FileKind::kRegular) continue; // folders and devices are not read
        if (file.identity.IsKnown() && file.identity == doc.identity) continue;
        if (!older(file)) return false;
    }
    return true;
}

} // namespace talvxml::cli
