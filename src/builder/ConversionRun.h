// The conversion run behind TALVXMLBuilder::convertIntoTALVXML and talvxml::ConvertFolder, in two
// steps: the scan (list, classify, read the metadata, the findings; ConversionRunScan.cpp) and
// the write (header, elements, commit; ConversionRunWrite.cpp, ConversionRunElements.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Conversion.h"
#include "DocumentFile.h"
#include "ExportMetadata.h"
#include "FolderStamp.h"
#include "FormatNames.h"
#include "ListingDigest.h"
#include "OXEIXMLPPWriter.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"
#include "ScanFindings.h"
#include "TALVXMLBuilder.h"

namespace talvxml::detail {

// What a run is asked for beyond what convertIntoTALVXML asks of it (nothing, by default).
struct RunOptions {
    bool gatherFindings = false;   // check each structure file and the metadata during the scan
    bool holdBackCauses = false;   // with gatherFindings: write nothing when a finding is a cause
    bool holdBackWarnings = false; // ... or a warning
    bool deferCommit = false;      // leave the finished document in `pending`, not in place
    bool scanOnly = false;         // stop after the scan: write nothing
    bool checkFolderUnchanged = false; // write no document when an entry of the input folder
                                       // was added, removed or renamed during the run
    bool leaveOutOwnOutput = false;    // list the input folder without the document and temporary
                                       // files of a run, as when it is the output folder
};

// What the scan came to: all the write needs, and what ConvertFolder reports.
struct ScanResult {
    bool listed = false; // the input folder was listed: the run's last trace line is due
    // The structure files (the assembly and the parts), in list order; the notes and the
    // metadata files are traced and dropped during the scan.
    OXEListValOXEUnicodeString files;
    int productIndex = -1; // the assembly's position in `files`, 1-based; -1 when there is none
    ExportMetadata metadata;
    ScanFindings findings;   // with gatherFindings
    std::string uniqueId;    // with gatherFindings: the UniqueID the metadata gave, as read
    bool intoItself = false; // the output folder is the input folder (or stands for it)
    FolderStamp before;      // with checkFolderUnchanged: the input folder before the listing
    ListingDigest listing;   // with checkFolderUnchanged: the entries the scan saw
};

// What the write came to besides its status.
struct WriteResult {
    std::unique_ptr<DocumentFile> pending; // with deferCommit: the finished document
    // How many element groups (a part's Product and Rep3DAggr, a File) the run wrote from their
    // patterns instead of through their element writers' calls.
    std::size_t groupsRendered = 0;
};

// True for what a run writes into its output folder: the document and its temporary files.
inline bool IsRunOutput(std::string_view name) {
    return DocumentFile::IsFinalName(name, format::kDocumentName) ||
           DocumentFile::IsTemporaryName(name, format::kDocumentName);
}

class ConversionRun {
public:
    // One whole conversion of `inputFolder` into `outputFolder` on `builder`: the scan, then
    // (unless scanOnly) the write. Returns 0 or a negative status, the reason then in
    // OXEGetLastErrorText(). Raises what the writer raises.
    static long Execute(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                        const OXEUnicodeString& outputFolder, const RunOptions& options,
                        ScanResult& scan, WriteResult& written);

private:
    // Lists `inputFolder` and walks its entries in list order: traces each, keeps the structure
    // files, reads each metadata file at once, and with gatherFindings checks each structure
    // file and then the metadata. `traced`: the trace reaches a sink, so that the notes are kept
    // until they are traced. Returns 0 or a negative status.
    static long Scan(const OXEUnicodeString& inputFolder, const OXEUnicodeString& outputFolder,
                     const RunOptions& options, bool traced, ScanResult& scan);
    // The document of a scan: the output path traced, the header, the elements, the check that
    // the folder is unchanged, the commit (or the pending document), the last trace line.
    // Returns 0 or a negative status.
    static long Write(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                      const OXEUnicodeString& outputFolder, const RunOptions& options,
                      ScanResult& scan, WriteResult& written);
    // After the header: the structure elements of the scan's files (the assembly's Product at
    // its position, a part's Product and Rep3DAggr for every other entry), the end of
    // ProductStructure, their File elements and the end of TALVXML.
    static void WriteElements(TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer,
                              ScanResult& scan, WriteResult& written);
};

// talvxml::ConvertFolder, with the input folder listed without the document and temporary files
// of a run when `leaveOutOwnOutput` (a document checked against the folder it lies in).
ConversionResult ConvertFolder(const std::string& inputFolder, const std::string& outputFolder,
                               const ConversionOptions& options, bool leaveOutOwnOutput);

} // namespace talvxml::detail
