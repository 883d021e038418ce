// One component folder converted as the command line converts it: on talvxml::ConvertFolder, a
// document that an importer would reject is not written unless asked for, and what the scan
// found becomes the lines the command prints.
#pragma once

#include <string>
#include <vector>

namespace talvxml::cli {

struct ComponentSettings {
    bool keepRejected = false; // --keep-rejected: write a document with causes; they are warnings
    bool strict = false;       // --strict: warnings fail the component as causes do
};

// What converting one component came to.
struct ComponentOutcome {
    bool converted = false;            // the document is in place at documentPath
    std::string documentPath;          // OUTPUT/TALVXML.xml
    std::string failure;               // why not, one line without "talvxml: ", when not converted
    std::vector<std::string> errors;   // what refused the document, one sentence each
    std::vector<std::string> warnings; // what the document has that is likely not meant
};

// Converts the folder `input` into `output`/TALVXML.xml (`output` must exist) with a fresh
// builder. Texts hold names and paths as they are; print them through Printable.
ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings);

// The same with the default settings, for the batch: true, or false with the reason in one line:
// "<OXEGetLastErrorText> (status N)", or the refusal with its first cause.
bool ConvertComponent(const std::string& input, const std::string& output, std::string& reason);

} // namespace talvxml::cli
