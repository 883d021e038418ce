// One conversion of a component folder, with what an importer needs to know about its document:
// what the scan of the folder found, and a document held back when an importer would reject it.
//
//     talvxml::ConversionResult result = talvxml::ConvertFolder("parts/pump", "export/pump");
//     for (const talvxml::Finding& f : result.findings)
//         std::cerr << (f.cause ? "error: " : "warning: ") << f.message << '\n';
//     if (!result.ok()) std::cerr << result.reason << '\n';   // also when a cause held it back
//
// Every declaration of this header is part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

namespace talvxml {

// The document's name in its output folder.
inline constexpr const char* kDocumentName = "TALVXML.xml";

// True for the name of a temporary file that a conversion writes beside TALVXML.xml until the
// document is moved into place: ".TALVXML.xml.<16 hexadecimal digits>.tmp". A process killed
// between naming such a file and moving it into place (a deferred commit leaves it named for a
// while) can leave one behind, which a host may remove. Allocates nothing and takes no lock, so
// that a signal handler may call it.
TALVXML_API bool IsTemporaryDocumentName(std::string_view name) noexcept;

// What the scan of a folder can find about the document made of it.
enum class FindingKind {
    // Causes: an importer rejects the document.
    kNoExtension,     // a structure file's name has no extension: its FileRef names no File
    kNoStructureFile, // no assembly or part file: rootRefs names no Product
    kUncarriableText, // a name or metadata text holds a character that XML cannot carry; the
                      // document would hold U+FFFD in its place (in a UniqueID: the integrity key
                      // could not be recomputed from the document)
    kNameNotUtf8,     // a structure file's name is not valid UTF-8: the document would carry its
                      // bytes read as Windows-1252, the name of another file
    // Warnings: the document is accepted, but likely not what was meant.
    kMetadataUnreadable, // a metadata file that its permissions forbid reading: the document is
                         // written without what it holds, as if it were not there
    // The metadata gives no UniqueID: identifiers begin with "_" and collide with those of other
    // components.
    kNoUniqueId,
    // (The last kind.) A part file whose name has no more characters than the format cuts off
    // it ("bolt.stp"): its part name, the file name without its last eight characters, is empty,
    // so its Product and Rep3DAggr carry an empty Name.
    kEmptyPartName,
};

// True for the kinds of finding that an importer rejects a document for.
TALVXML_API bool IsCause(FindingKind kind);

// One thing the scan found.
struct Finding {
    FindingKind kind = FindingKind::kNoExtension;
    bool cause = true;   // IsCause(kind): an importer rejects the document; else a warning
    std::string entry;   // the folder entry it concerns, the bytes of its name as listed (for a
                         // metadata text, the metadata file that set it); empty when it concerns
                         // the folder as a whole
    std::string message; // one sentence, without a line end, that names the entry as it is
};

// At most this many findings of one kind are listed one by one; the rest of that kind are
// counted in one more finding of the kind, whose entry is empty. So a folder of a million
// names without extension costs no memory for its findings.
inline constexpr std::size_t kMostFindingsOfAKind = 100;

struct ConversionOptions {
    // Move a document with causes into place all the same, as TALVXMLBuilder::convertIntoTALVXML
    // does; the causes are still reported. Otherwise (the default) such a document is not
    // written at all: the result's status is OXE_E_REJECTED and an earlier TALVXML.xml stays
    // as it was, byte for byte.
    bool keepRejected = false;
    // Hold a document with warnings back as one with causes (unless keepRejected).
    bool strict = false;
    // Leave the complete document under its temporary name beside TALVXML.xml, closed but
    // neither flushed nor moved into place, in ConversionResult::pending; for a host that
    // commits many documents at once. Otherwise the document is flushed to disk, renamed to
    // TALVXML.xml and its folder flushed before the call returns.
    bool deferCommit = false;
    // List the folder and read its metadata, for the findings and the UniqueID, and write
    // nothing: no document, no temporary file (the output folder need not exist). The status
    // tells whether the folder could be scanned; what the scan found is in the findings.
    bool scanOnly = false;
};

// A complete document under its temporary name, not yet in place: what ConvertFolder leaves with
// ConversionOptions::deferCommit. Move-only; one thread at a time.
//
// It keeps the folder it was made in open (on Windows, as an absolute path), so that a host
// that changes its current folder, or renames the folder's parents, changes nothing of it. Its
// steps, from the state kWaiting:
//
//     Flush()           kWaiting -> kWaiting       the bytes on disk
//     Commit()          kWaiting -> kCommitted     renamed over TALVXML.xml
//                       kWaiting -> kFailed        not renamed: the file removed, an earlier
//                                                  TALVXML.xml as it was
//     Discard()         kWaiting -> kDiscarded     the file removed
//     destroyed         kWaiting -> (removed)      as Discard
//
// A step asked of a document that is not kWaiting does nothing and fails with
// OXE_E_NO_DOCUMENT. To commit many at once durably: Flush each (or FlushFileSystem once),
// Commit each, then FlushFolder each; only then are the documents in place for good.
//
// While a document waits, its writer holds a shared lock on the folder (flock on POSIX), from
// the making of its file until it is committed or discarded. A host that removes the temporary
// documents a killed writer left (IsTemporaryDocumentName) takes the folder's exclusive lock
// without waiting first, and leaves the folder alone when it cannot: another writer that is
// alive has a document waiting there. (On Windows there is no such lock.)
class TALVXML_API PendingDocument {
public:
    enum class State {
        kEmpty,     // no document: none was made (or the library's writer had no file of its
                    // own to leave waiting), or it was moved away
        kWaiting,   // complete under its temporary name
        kCommitted, // in place under its final name
        kDiscarded, // removed by Discard
        kFailed,    // a Commit failed: removed
    };

    // Holds no document.
    PendingDocument() noexcept;
    PendingDocument(PendingDocument&& other) noexcept;
    PendingDocument& operator=(PendingDocument&& other) noexcept;
    ~PendingDocument();

    State state() const;
    // True while it is kWaiting.
    bool HoldsDocument() const;
    // The temporary file, the path it goes to, and the folder of both, as the conversion was
    // given them. Kept after Commit; empty when no document was made.
    std::string TemporaryPath() const;
    std::string FinalPath() const;
    std::string Folder() const;

    // Writes the document's bytes through to disk. Returns 0 or OXE_E_FINISH_DOCUMENT (it still
    // waits), or OXE_E_NO_DOCUMENT.
    long Flush();
    // Renames the document to its final path (replacing an earlier TALVXML.xml or a link of that
    // name, never writing through it), without flushing it or its folder (on Windows the rename
    // itself is written through to disk). Returns 0 (kCommitted), OXE_E_FINISH_DOCUMENT with the
    // temporary file removed (kFailed), or OXE_E_NO_DOCUMENT.
    long Commit();
    // Removes the temporary file. Returns 0 (kDiscarded) or OXE_E_NO_DOCUMENT.
    long Discard();
    // Commit for a host that replaces many earlier documents at once and frees them later (as
    // convert --batch does over its earlier output: freeing a document costs the file system
    // more than renaming one). Where the host found a file or a link of the final name, it is
    // exchanged with the document in one step, so that the final name never names nothing, and
    // kept under the temporary name (TemporaryPath() then names it), not freed; RemoveReplaced
    // removes it once the commit lasts (after FlushFolder or FlushFileSystem), and until then the
    // folder's lock is held. Where the final name holds nothing, or the system or the file
    // system exchanges no names (Windows), the same as Commit. Returns as Commit does.
    long CommitKeepingReplaced();
    // Removes the earlier document that CommitKeepingReplaced kept and gives the folder's lock
    // back; nothing when none is kept. Returns 0, OXE_E_FINISH_DOCUMENT with the file left (a
    // temporary document, which a later batch into the folder removes), or OXE_E_NO_DOCUMENT
    // when the document is not kCommitted. A document destroyed before leaves the file too.
    long RemoveReplaced();
    // True while a committed document keeps the earlier one.
    bool KeepsReplaced() const;
    // Which file system holds the document's folder: a number looked at once (the folder's
    // device; on Windows its volume's serial number), 0 when it cannot be told. Documents of one
    // number are flushed by one FlushFileSystem.
    std::uint64_t FileSystemId() const;
    // Flushes the folder it was made in to disk, so that a Commit done there lasts; and the
    // whole file system that holds that folder. For a document kWaiting or kCommitted; each
    // returns 0, OXE_E_FINISH_DOCUMENT with the reason in OXEGetLastErrorText() (see the
    // functions of the same names below for Windows), or OXE_E_NO_DOCUMENT.
    long FlushFolder();
    long FlushFileSystem();

    struct File; // the library's own
    explicit PendingDocument(std::unique_ptr<File> file) noexcept;

private:
    std::unique_ptr<File> file_;
};

// Flushes `folder` itself to disk, so that renames done in it last. Returns 0, or
// OXE_E_FINISH_DOCUMENT with the reason in OXEGetLastErrorText(). On Windows, which has no flush
// of a folder, PendingDocument::Commit writes its rename through instead, and FlushFolder only
// fails where `folder` is no folder.
TALVXML_API long FlushFolder(const std::string& folder);
// Flushes everything written to the file system that holds `path`; a FIFO or a device is never
// opened for it (the file system that holds the node is flushed). Returns 0, or
// OXE_E_FINISH_DOCUMENT with the reason in OXEGetLastErrorText(). On Windows it flushes the
// volume, which Windows allows administrators only: otherwise it fails, and a host flushes each
// document (PendingDocument::Flush) instead.
TALVXML_API long FlushFileSystem(const std::string& path);

// What a conversion came to.
struct TALVXML_API ConversionResult {
    long status = 0;               // 0: done; otherwise a negative status (OXEStatus.h)
    std::string reason;            // why the status is negative, naming the path; else empty
    std::string documentPath;      // the output folder, a separator, "TALVXML.xml"
    std::vector<Finding> findings; // in the order found: entries in list order, then the folder's
    std::string uniqueId;          // the UniqueID the metadata gives, as read; empty when none
    PendingDocument pending;       // with ConversionOptions::deferCommit and status 0

    bool ok() const { return status >= 0; }
    // Number of findings that are causes, and that are warnings.
    std::size_t CauseCount() const;
    std::size_t WarningCount() const;
};

// Converts `inputFolder` into `outputFolder`/TALVXML.xml with a fresh builder (its elements
// numbered from 0), as TALVXMLBuilder::convertIntoTALVXML does, and reports the findings of the
// scan. The findings come from the scan itself, in time and memory that grow with the folder's
// names, not with the document. The output folder and its missing parents are made (not with
// scanOnly), and those it made are removed again, each while it is empty, when the conversion
// fails (as `talvxml convert` does); with deferCommit they stay with the waiting document. When
// the output folder is the input folder, the run's own TALVXML.xml and temporary files are not
// part of the component.
//
// Unlike convertIntoTALVXML, it writes no document when an entry of the input folder is added,
// removed or renamed while the run lasts (the document would not describe the folder): the
// status is then OXE_E_FOLDER_CHANGED. It looks at the folder's modification and change times
// before the listing and once the document is complete; only when they moved is the folder
// listed again, so that the run's own output, another run's TALVXML.xml or a file that came and
// went is no change. A folder changed within the file system's clock tick before the run is
// waited on until the tick is past (a few milliseconds). A metadata file changed in place is
// not seen.
//
// Never throws: an exception inside (no memory left, an empty writer handle) ends the run with
// OXE_E_STOPPED. The reason is also left in OXEGetLastErrorText() on this thread. Trace lines go
// to TraceLog as for convertIntoTALVXML. Separate calls may run on separate threads.
TALVXML_API ConversionResult ConvertFolder(const std::string& inputFolder,
                                           const std::string& outputFolder,
                                           const ConversionOptions& options = {});

} // namespace talvxml
