// ConvertFolder: one conversion on a fresh builder, with the findings of its scan.
#include "Conversion.h"

#include <exception>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "ConversionRun.h"
#include "FileSystem.h"
#include "FormatNames.h"
#include "MetadataReader.h"
#include "OXEStatus.h"
#include "PendingDocumentFile.h"
#include "TALVXMLBuilder.h"

namespace talvxml {

namespace {

// The output folder and its missing parents, made for one conversion and taken back when it
// fails, as the command line's convert does.
class MadeFolders {
public:
    // Makes `folder` and those of its parents that are missing, outermost first. What cannot be
    // made is left to the run, whose creation of the document then says why.
    explicit MadeFolders(const std::string& folder) {
        if (folder.empty() || folder.find('\0') != std::string::npos) return;
        (void)sys::MakeFolders(folder, &made_);
    }
    // Removes what it made, innermost first, each only while it is empty.
    void TakeBack() noexcept {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) (void)sys::RemoveFolder(*it);
        made_.clear();
    }

private:
    std::vector<std::string> made_; // outermost first
};

} // namespace

std::size_t ConversionResult::CauseCount() const {
    std::size_t count = 0;
    for (const Finding& finding : findings) count += finding.cause ? 1 : 0;
    return count;
}

// Whatever is not a cause counts as a warning, so the two counts add up to the number of findings:
// five findings with two causes leave three warnings.
std::size_t ConversionResult::WarningCount() const {
    return findings.size() - CauseCount();
}

ConversionResult ConvertFolder(const std::string& inputFolder, const std::string& outputFolder,
                               const ConversionOptions& options) {
    return detail::ConvertFolder(inputFolder, outputFolder, options, false);
}

ConversionResult detail::ConvertFolder(const std::string& inputFolder,
                                       const std::string& outputFolder,
                                       const ConversionOptions& options, bool leaveOutOwnOutput) {
    ConversionResult result;
    result.documentPath = outputFolder + kFolderSeparator + std::string(format::kDocumentName);
    detail::RunOptions run;
    run.gatherFindings = true;
    run.holdBackCauses = !options.keepRejected;
    run.holdBackWarnings = !options.keepRejected && options.strict;
    run.deferCommit = options.deferCommit;
    run.scanOnly = options.scanOnly;
    run.checkFolderUnchanged = true;
    run.leaveOutOwnOutput = leaveOutOwnOutput;
    detail::ScanResult scan;
    detail::WriteResult written;
    OXESetLastErrorText("");
    std::optional<MadeFolders> made;
    try {
        if (!options.scanOnly) made.emplace(outputFolder);
        TALVXMLBuilder builder; // a fresh one: its element numbers start at 0
        result.status =
            detail::ConversionRun::Execute(builder, OXEUnicodeString(inputFolder),
                                           OXEUnicodeString(outputFolder), run, scan, written);
    } catch (const std::bad_alloc&) {
        OXESetLastErrorText("conversion of '" + inputFolder + "' stopped: no memory left");
        result.status = OXE_E_STOPPED;
    } catch (const std::exception& e) {
        OXESetLastErrorText("conversion of '" + inputFolder + "' stopped: " + e.what());
        result.status = OXE_E_STOPPED;
    } catch (...) {
        OXESetLastErrorText("conversion of '" + inputFolder + "' stopped");
        result.status = OXE_E_STOPPED;
    }
    result.findings = scan.findings.Take();
    result.uniqueId = std::move(scan.uniqueId);
    if (result.status < 0) {
        result.reason = OXEGetLastErrorText();
        if (result.reason.empty()) result.reason = "conversion of '" + inputFolder + "' failed";
        written.pending.reset();
        if (made) made->TakeBack();
    } else if (written.pending) {
        result.pending =
            PendingDocument(std::make_unique<PendingDocument::File>(std::move(written.pending)));
    }
    return result;
}

// The run's listing pairs this kind of test with one for the finished document's name to leave out
// its own output.
bool IsTemporaryDocumentName(std::string_view name) noexcept {
    return DocumentFile::IsTemporaryName(name, kDocumentName);
}

} // namespace talvxml
