// A finished document not yet in place: the public face of its DocumentFile, and its states.
#include <utility>

#include "Conversion.h"
#include "OXEStatus.h"
#include "PendingDocumentFile.h"

namespace talvxml {

namespace {

// The status of a step asked of a document that does not wait, with its reason.
long NoDocument(const char* step) {
    OXESetLastErrorText(std::string("cannot ") + step +
                        " a document that is not waiting: none was made, or it was committed, "
                        "discarded or failed");
    return OXE_E_NO_DOCUMENT;
}

// The state of a waiting document after its rename came to `status`.
long Renamed(PendingDocument::File& file, long status) {
    // A negative status means failure. Zero or anything above it counts as committed and comes
    // back as OXE_OK.
    if (status < 0) {
        file.document.reset(); // removed by the rename's failure
        file.state = PendingDocument::State::kFailed;
        return status;
    }
    // The document is kept here, unlike after a failure, because RemoveReplaced, KeepsReplaced,
    // FlushFolder and FlushFileSystem still go through it once it is committed.
    file.state = PendingDocument::State::kCommitted;
    return OXE_OK;
}

} // namespace

// The special members are defaulted here, not in the header, because destroying the owned File
// needs its complete type, which PendingDocumentFile.h gives.
PendingDocument::PendingDocument() noexcept = default;
PendingDocument::PendingDocument(std::unique_ptr<File> file) noexcept : file_(std::move(file)) {}
// The source is left without a File, so its state() becomes kEmpty and its steps return
// OXE_E_NO_DOCUMENT.
PendingDocument::PendingDocument(PendingDocument&& other) noexcept = default;
PendingDocument& PendingDocument::operator=(PendingDocument&& other) noexcept = default;
PendingDocument::~PendingDocument() = default; // the DocumentFile removes an uncommitted file

PendingDocument::State PendingDocument::state() const {
    return file_ ? file_->state : State::kEmpty;
}

// A File starts out waiting with its document set, and each way out of kWaiting changes the state,
// so true here also means that file_ and file_->document may be dereferenced.
bool PendingDocument::HoldsDocument() const {
    return state() == State::kWaiting;
}

// Answers from the File's own copy, so the path stays readable after a discard or a failed rename
// has dropped the document.
std::string PendingDocument::TemporaryPath() const {
    return file_ ? file_->temporaryPath : std::string();
}

std::string PendingDocument::FinalPath() const {
    return file_ ? file_->finalPath : std::string();
}

std::string PendingDocument::Folder() const {
    return file_ ? file_->folder : std::string();
}

// The state does not change whatever the status, so after a failed flush the document still waits
// and can be discarded.
long PendingDocument::Flush() {
    if (!HoldsDocument()) return NoDocument("flush");
    return file_->document->Flush();
}

// Can be tried once: the rename ends in kCommitted or kFailed, and a second call gets
// OXE_E_NO_DOCUMENT.
long PendingDocument::Commit() {
    if (!HoldsDocument()) return NoDocument("commit");
    return Renamed(*file_, file_->document->Rename());
}

long PendingDocument::Discard() {
    if (!HoldsDocument()) return NoDocument("discard");
    // Destroying the DocumentFile is what removes the uncommitted file.
    file_->document.reset();
    file_->state = State::kDiscarded;
    return OXE_OK;
}

long PendingDocument::CommitKeepingReplaced() {
    if (!HoldsDocument()) return NoDocument("commit");
    return Renamed(*file_, file_->document->RenameKeepingReplaced());
}

long PendingDocument::RemoveReplaced() {
    if (state() != State::kCommitted) return NoDocument("remove the replaced document of");
    return file_->document->RemoveReplaced();
}

bool PendingDocument::KeepsReplaced() const {
    // The state is tested first, as the document pointer is null after a discard or a failure.
    return state() == State::kCommitted && file_->document->KeepsReplaced();
}

// Gives 0 when there is no document to ask: empty, discarded or failed.
std::uint64_t PendingDocument::FileSystemId() const {
    return file_ && file_->document ? file_->document->FileSystemId() : 0;
}

long PendingDocument::FlushFolder() {
    const State now = state();
    // Waiting and committed are the two states that hold a document, so the folder can be flushed
    // before or after the rename.
    if (now != State::kWaiting && now != State::kCommitted)
        return NoDocument("flush the folder of");
    return file_->document->FlushOwnFolder();
}

long PendingDocument::FlushFileSystem() {
    const State now = state();
    if (now != State::kWaiting && now != State::kCommitted) {
        return NoDocument("flush the file system of");
    }
    return file_->document->FlushOwnFileSystem();
}

long FlushFolder(const std::string& folder) {
    return DocumentFile::FlushFolder(folder);
}

long FlushFileSystem(const std::string& path) {
    return DocumentFile::FlushFileSystem(path);
}

} // namespace talvxml
