// A finished document not yet in place: the public face of its DocumentFile.
#include <utility>

#include "Conversion.h"
#include "OXEStatus.h"
#include "PendingDocumentFile.h"

namespace talvxml {

// Hands the last steps of a finished document, flushing and then renaming or dropping it, to the
// DocumentFile it owns. Commit and Discard both let go of that DocumentFile, so Flush has to come
// first: afterwards it returns OXE_OK without doing anything. The paths stay readable until the
// object is moved from.
PendingDocument::PendingDocument() noexcept = default;
PendingDocument::PendingDocument(std::unique_ptr<File> file) noexcept : file_(std::move(file)) {}
PendingDocument::PendingDocument(PendingDocument&& other) noexcept = default;
PendingDocument& PendingDocument::operator=(PendingDocument&& other) noexcept = default;
PendingDocument::~PendingDocument() = default; // the DocumentFile removes an uncommitted file

// False in two cases: no File at all (default-constructed or moved from), or a File whose document
// was already committed or discarded.
bool PendingDocument::HoldsDocument() const {
    return file_ != nullptr && file_->document != nullptr;
}

std::string PendingDocument::TemporaryPath() const {
    return file_ ? file_->temporaryPath : std::string();
}

std::string PendingDocument::FinalPath() const {
    return file_ ? file_->finalPath : std::string();
}

std::string PendingDocument::Folder() const {
    return file_ ? file_->folder : std::string();
}

long PendingDocument::Flush() {
    if (!HoldsDocument()) return OXE_OK;
    return file_->document->Flush();
}

// Just the first call reports Rename's status; a repeat finds no document and returns OXE_OK, even
// after a failure.
long PendingDocument::Commit() {
    if (!HoldsDocument()) return OXE_OK;
    const long status = file_->document->Rename();
    file_->document.reset(); // renamed, or removed by Rename's failure
    return status;
}

void PendingDocument::Discard() {
    if (HoldsDocument()) file_->document.reset();
}

long FlushFolder(const std::string& folder) {
    return DocumentFile::FlushFolder(folder);
}

long FlushFileSystem(const std::string& path) {
    return DocumentFile::FlushFileSystem(path);
}

} // namespace talvxml
