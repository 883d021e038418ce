// One component folder converted as the command line converts it: on talvxml::ConvertFolder, a
// document that an importer would reject is not written unless asked for, and what the scan
// found becomes the lines the command prints. With --verify the document is checked in full by
// the streaming checker before it is moved into place.
#pragma once

#include <talvxml/Conversion.h>

#include <cstddef>
#include <string>
#include <vector>

namespace talvxml {
class PendingDocument;
}

namespace talvxml::cli {

class OutputFolder;

struct ComponentSettings {
    bool keepRejected = false; // --keep-rejected: write a document with causes; they are warnings
    bool strict = false;       // --strict: warnings fail the component as causes do
    bool deferCommit = false;  // leave the document in `pending`, for a batch's commit
    bool verify = false;       // --verify: keep the document only when the checker finds
                               // nothing in it (CheckPendingDocument)
};

// What converting one component came to.
struct ComponentOutcome {
    bool converted = false;            // the document is in place at documentPath, or with
                                       // deferCommit complete in `pending`
    std::string documentPath;          // OUTPUT/TALVXML.xml
    std::string failure;               // why not, one line without "talvxml: ", when not converted
    std::vector<std::string> errors;   // what refused the document, one sentence each
    std::vector<std::string> warnings; // what the document has that is likely not meant
    std::string uniqueId;              // the UniqueID the metadata gives; empty when none
    PendingDocument pending;           // with deferCommit, once converted
};

// Converts the folder `input` into `output`/TALVXML.xml with a fresh builder, for `convert` and
// for each component of a batch alike: the document waits under its temporary name, is stamped
// with a moment before its folder was listed (its modification time, which --update compares:
// a file changed while it was converted is newer), checked with settings.verify, and then
// committed (CommitDocument), or with deferCommit left in `pending`. Texts hold names and paths
// as they are; print them through Printable. `folder` (when given) removes the waiting document
// on a signal.
ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings,
                                  OutputFolder* folder = nullptr);

// At most this many of the causes that refused a document are named in FailureSentence.
inline constexpr std::size_t kCausesNamed = 3;

// Why a component was not converted, in one line for a batch's report and summary: the
// failure, or the causes that refused the document (the first kCausesNamed, and how many more)
// and then the refusal.
std::string FailureSentence(const ComponentOutcome& outcome);

// What the checker found in a document.
struct DocumentCheck {
    bool passed = false;
    // The checker's lines, one a problem ("line 12, /TALVXML/...: what is wrong"), in the
    // document's order; when it listed only some, a last line says how many more it found.
    std::vector<std::string> problems;
};

// Checks the complete document that `pending` holds under its temporary name (ConvertFolder
// with deferCommit), in this process, with talvxml::DocumentVerifier: the XML and the schema,
// the document rules, the integrity key from the metadata of `input`, and that the document is
// the one that converting `input` gives. It reads the document once and converts `input` once
// more into a private temporary folder, in memory that does not grow with the document. The
// document stays pending: the caller commits it (CommitDocument) when the check passed, and
// discards it otherwise.
DocumentCheck CheckPendingDocument(const PendingDocument& pending, const std::string& input);

// Readies the checker for threads: libxml2's first start is not thread-safe, so a program that
// checks documents on several threads calls this once before it starts them.
void PrepareChecker();

// Moves a checked document into place for good, as ConvertFolder does without deferCommit:
// flushed to disk, renamed over TALVXML.xml, its folder flushed. Returns "" or, with the
// document removed and an earlier TALVXML.xml as it was, the reason in one line.
std::string CommitDocument(PendingDocument& pending);

} // namespace talvxml::cli
