// The run's write: from the scan's structure files and metadata to the document in place.
#include <climits>
#include <string>

#include "ConversionRun.h"
#include "FolderStamp.h"
#include "FormatNames.h"
#include "MetadataReader.h"
#include "OXEIXMLPPWriter.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TraceLog.h"

namespace talvxml::detail {

namespace {

// Whether the counter can number `fileCount` entries (two numbers each: the structure, the
// File) without passing the largest value of its type; else the reason.
long CheckCounter(int idCounter, int fileCount, const OXEUnicodeString& inputFolder) {
    if (static_cast<long long>(idCounter) + 2LL * fileCount <= INT_MAX) return OXE_OK;
    OXESetLastErrorText("the builder's element counter stands at " + std::to_string(idCounter) +
                        ": numbering the " + std::to_string(fileCount) + " structure files of '" +
                        std::string(inputFolder.NarrowView()) +
                        "' would pass its largest value; convert with a new builder");
    return OXE_E_COUNTER_OVERFLOW;
}

// Whether the input folder's entries are as they were when the run began, `listed` in its scan;
// otherwise the document would not describe the folder, and is not to be written. Only when the
// folder's stamp moved is it listed again, to tell a change of its entries from one of the run's
// own output or from a file that came and went.
long CheckUnchanged(const FolderStamp& before, const ListingDigest& listed,
                    const OXEUnicodeString& inputFolder, bool intoItself) {
    if (SameStamp(before, TakeFolderStamp(inputFolder))) return OXE_OK;
    OXEListValOXEUnicodeString again;
    if (OXEListDirectory(inputFolder, again) >= 0) {
        ListingDigest now;
        for (int i = 1; i <= again.Size(); ++i) {
            const std::string_view name = again[i].NarrowView();
            if (!(intoItself && IsRunOutput(name))) now.Add(name);
        }
        if (now == listed) return OXE_OK;
    }
    OXESetLastErrorText("folder '" + std::string(inputFolder.NarrowView()) +
                        "' changed while it was converted (an entry was added, removed or "
                        "renamed): its document would not describe it and is not written; "
                        "convert it again");
    return OXE_E_FOLDER_CHANGED;
}

long HoldBack(const ScanFindings& findings, const OXEUnicodeString& inputFolder) {
    OXESetLastErrorText("the document of '" + std::string(inputFolder.NarrowView()) +
                        "' is not written: " +
                        (findings.HasCause() ? "an importer would reject it"
                                             : "it has warnings, which count as causes here"));
    return OXE_E_REJECTED;
}

} // namespace

long ConversionRun::Write(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                          const OXEUnicodeString& outputFolder, const RunOptions& options,
                          ScanResult& scan, WriteResult& written) {
    const OXEUnicodeString outputPath =
        outputFolder + OXEUnicodeString(kFolderSeparator) +
        OXEUnicodeString(format::kDocumentName.data(), format::kDocumentName.size());
    TraceLog::Debug("outputFile %s ", outputPath.ConvertToChar());

    long status = OXE_OK;
    OXEIXMLPPWriter_var writer;
    const bool heldBack =
        options.gatherFindings && ((options.holdBackCauses && scan.findings.HasCause()) ||
                                   (options.holdBackWarnings && scan.findings.HasWarning()));
    if (outputFolder.IsEmpty()) {
        // The joined path would put the document at the root of the file system.
        OXESetLastErrorText("cannot create document: the output folder name is empty");
        status = OXE_E_CREATE_DOCUMENT;
    } else if ((status = CheckCounter(builder.idCounter, scan.files.Size(), inputFolder)) < 0) {
        // Nothing is written: identifiers past the largest number would not be the format's.
    } else if (heldBack) {
        status = HoldBack(scan.findings, inputFolder);
    } else {
        status = PLMBasicFileUtilities::createWriter(outputPath, writer);
    }
    if (status >= 0) status = builder.writeHeader(writer, scan.metadata, scan.productIndex);
    if (status >= 0) {
        WriteElements(builder, writer, scan, written);
        if (options.checkFolderUnchanged) {
            status = CheckUnchanged(scan.before, scan.listing, inputFolder, scan.intoItself);
        }
        if (status >= 0) {
            status = options.deferCommit
                         ? PLMBasicFileUtilities::endDocumentPending(writer, written.pending)
                         : PLMBasicFileUtilities::endDocument(writer);
        }
    }
    // Released first: a document that is not complete is gone before the last line is traced.
    writer.Reset();
    TraceLog::Debug("Finished building TALVXML %i ", static_cast<int>(status));
    return status;
}

} // namespace talvxml::detail
