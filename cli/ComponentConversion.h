// One component folder converted as the command line converts it: on talvxml::ConvertFolder, a
// document that an importer would reject is not written unless asked for, and what the scan
// found becomes the lines the command prints.
#pragma once

#include <talvxml/Conversion.h>

#include <cstddef>
#include <string>
#include <vector>

namespace talvxml::cli {

struct ComponentSettings {
    bool keepRejected = false; // --keep-rejected: write a document with causes; they are warnings
    bool strict = false;       // --strict: warnings fail the component as causes do
    bool deferCommit = false;  // leave the document in `pending`, for a batch's commit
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

// Converts the folder `input` into `output`/TALVXML.xml (`output` must exist) with a fresh
// builder. Texts hold names and paths as they are; print them through Printable.
ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings);

// At most this many of the causes that refused a document are named in FailureSentence.
inline constexpr std::size_t kCausesNamed = 3;

// Why a component was not converted, in one line for a batch's report and summary: the
// failure, or the causes that refused the document (the first kCausesNamed, and how many more)
// and then the refusal.
std::string FailureSentence(const ComponentOutcome& outcome);

} // namespace talvxml::cli
