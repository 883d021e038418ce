// The conversion run behind TALVXMLBuilder::convertIntoTALVXML and talvxml::ConvertFolder: the
// one place that lists, classifies, reads metadata and writes.
#pragma once

#include <memory>
#include <string>

#include "Conversion.h"
#include "DocumentFile.h"
#include "ExportMetadata.h"
#include "OXEIXMLPPWriter.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"
#include "ScanFindings.h"
#include "TALVXMLBuilder.h"

namespace talvxml::detail {

// What a run does beyond what convertIntoTALVXML asks of it (nothing, by default), and what
// it hands back.
struct RunControl {
    bool gatherFindings = false;   // check each structure file and the metadata during the scan
    bool holdBackCauses = false;   // with gatherFindings: write nothing when a finding is a cause
    bool holdBackWarnings = false; // ... or a warning
    bool deferCommit = false;      // leave the finished document in `pending`, not in place
    bool scanOnly = false;         // stop after the scan: write nothing
    bool checkFolderUnchanged = false; // write no document when an entry of the input folder
                                       // was added, removed or renamed during the run
    bool leaveOutOwnOutput = false;    // list the input folder without the document and temporary
                                       // files of a run, as when it is the output folder

    ScanFindings findings;
    std::string uniqueId; // with gatherFindings: the UniqueID the metadata gave
    std::unique_ptr<DocumentFile> pending;
    // How many element groups (a part's Product and Rep3DAggr, a File) the run wrote from their
    // patterns instead of through their element writers' calls.
    std::size_t groupsRendered = 0;
};

class ConversionRun {
public:
    // One whole conversion of `inputFolder` into `outputFolder` on `builder`. Returns 0 or a
    // negative status, the reason then in OXEGetLastErrorText(). Raises what the writer raises.
    static long Execute(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                        const OXEUnicodeString& outputFolder, RunControl& control);

private:
    // After the header: the structure elements of the `fileCount` entries of `files` (the
    // assembly's Product at `productIndex`, a part's Product and Rep3DAggr for every other
    // entry), the end of ProductStructure, their File elements and the end of TALVXML.
    static void WriteElements(TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer,
                              OXEListValOXEUnicodeString& files, ExportMetadata& metadata,
                              int fileCount, int productIndex, RunControl& control);
};

// talvxml::ConvertFolder, with the input folder listed without the document and temporary files
// of a run when `leaveOutOwnOutput` (a document checked against the folder it lies in).
ConversionResult ConvertFolder(const std::string& inputFolder, const std::string& outputFolder,
                               const ConversionOptions& options, bool leaveOutOwnOutput);

} // namespace talvxml::detail
