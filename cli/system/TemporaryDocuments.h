// The temporary documents (talvxml::IsTemporaryDocumentName) in an output folder: those a
// conversion killed between naming its document and moving it into place left, and those of this
// process when a signal ends it. The lock protocol of talvxml::PendingDocument keeps the first
// kind from ever taking a live writer's document: every writer holds its folder's shared lock
// while a document of its may have a name there, and these remove only under the exclusive one.
// TemporaryDocumentsPosix.cpp on POSIX, TemporaryDocumentsWin32.cpp on Windows.
#pragma once

namespace talvxml::cli {

// Removes every temporary document in `folder`, and nothing else, while it holds the folder's
// exclusive lock, taken without waiting: a folder that another writer holds (its document
// waits there) is left as it is. A link of that name is removed, never followed. Returns
// whether the listing showed a document to replace there: a file or a link named TALVXML.xml
// (false when the folder was not listed). Allocates nothing on POSIX.
bool RemoveStaleTemporaryDocuments(const char* folder) noexcept;

// Removes `folder` (one that this process made for a component that failed) when it is empty
// and no writer holds it. Allocates nothing on POSIX.
void RemoveUnusedEmptyFolder(const char* folder) noexcept;

// Removes this process's own temporary documents in `folder` (a document being written, or
// named in the instant before its writer was held), and no other live writer's: where another
// process holds the folder's lock (/proc/locks) only those this process holds open
// (/proc/self/fd) go, else every one (the rest can only be a killed run's). For a signal's
// handler: async-signal-safe, it allocates nothing and takes no lock (on Linux; elsewhere it does
// nothing).
void RemoveOwnTemporaryDocuments(const char* folder) noexcept;

} // namespace talvxml::cli
