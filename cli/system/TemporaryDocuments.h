// The temporary documents that a conversion leaves in an output folder when it is killed between
// naming its document and moving it into place.
#pragma once

namespace talvxml::cli {

// Removes every temporary document (talvxml::IsTemporaryDocumentName) in `folder`, and nothing
// else. Async-signal-safe: it allocates nothing and takes no lock (on Linux, with getdents64;
// elsewhere it does nothing).
void RemoveTemporaryDocuments(const char* folder) noexcept;

} // namespace talvxml::cli
