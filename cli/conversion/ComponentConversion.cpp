// The single conversion of the command line on the library's ConvertFolder, and its check by
// the streaming checker before the document goes into place.
#include "conversion/ComponentConversion.h"

#include <talvxml/Conversion.h>
#include <talvxml/DocumentVerifier.h>
#include <talvxml/OXEStatus.h>

#include <chrono>
#include <utility>

#include "conversion/OutputFolder.h"
#include "platform/FileSystem.h"

namespace talvxml::cli {

namespace {

// "; 'OUTPUT/TALVXML.xml' is left as it was" when there is an earlier document, else "".
std::string EarlierLeft(const std::string& documentPath) {
    sys::FileStatus status;
    const bool earlier = !sys::Status(documentPath, status, false);
    return earlier ? "; '" + documentPath + "' is left as it was" : "";
}

// How much earlier than the moment its folder is listed a document's time is set: the file
// system stamps a change with its own clock, which lags the system's by up to a tick.
constexpr std::chrono::seconds kListingMargin{1};

// Gives the waiting document the time `listedAt`, so that any file changed in its folder after the
// listing is newer than the document and --update converts it again. When the time cannot be set
// the document keeps the time it was written at.
void StampListingTime(const PendingDocument& pending, sys::FileTime listedAt) {
    (void)sys::SetModificationTime(pending.TemporaryPath(), listedAt);
}

// Now, as the file system's times count (nanoseconds since 1970).
sys::FileTime Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// With --verify: the pending document checked; a document the checker finds a problem in is
// removed.
void Check(const std::string& input, ComponentOutcome& outcome) {
    DocumentCheck check = CheckPendingDocument(outcome.pending, input);
    if (check.passed) return;
    (void)outcome.pending.Discard();
    outcome.converted = false;
    const std::size_t count = check.problems.size();
    outcome.errors = std::move(check.problems);
    outcome.failure = "the document of '" + input + "' is not written: the checker found " +
                      (count == 1 ? std::string("a problem") : "problems") + " in it" +
                      EarlierLeft(outcome.documentPath);
}

} // namespace

ComponentOutcome ConvertComponent(const std::string& input, const std::string& output,
                                  const ComponentSettings& settings, OutputFolder* folder) {
    ConversionOptions options;
    options.keepRejected = settings.keepRejected;
    options.strict = settings.strict;
    // Committed here (or by the batch), once it is stamped and, with --verify, checked.
    options.deferCommit = true;
    // Taken before the conversion lists the folder (StampListingTime).
    const sys::FileTime listedAt =
        Now() - std::chrono::duration_cast<std::chrono::nanoseconds>(kListingMargin).count();
    // (A drive alone, "Z:", spelled so that the run's joined paths stay in that drive's folder.)
    ConversionResult result =
        ConvertFolder(sys::FolderToJoin(input), sys::FolderToJoin(output), options);

    ComponentOutcome outcome;
    outcome.documentPath = result.documentPath;
    outcome.converted = result.ok();
    outcome.uniqueId = std::move(result.uniqueId);
    outcome.pending = std::move(result.pending);
    if (!result.ok() && result.status != OXE_E_REJECTED) {
        // The run itself failed; what the scan found so far is not the whole story.
        outcome.failure = result.reason; // the reason, not the library's status number
        return outcome;
    }
    for (const Finding& finding : result.findings) {
        // Refused, a finding that refused it is an error; written, every finding is a warning.
        const bool refused = !outcome.converted && (finding.cause || settings.strict);
        (refused ? outcome.errors : outcome.warnings).push_back(finding.message);
    }
    if (!outcome.converted) {
        outcome.failure = result.reason + EarlierLeft(result.documentPath) +
                          (result.CauseCount() > 0 ? " (--keep-rejected writes it anyway)"
                                                   : " (without --strict it is written)");
        return outcome;
    }
    if (!outcome.pending.HoldsDocument()) return outcome; // a writer a host put in place
    // While it waits under its temporary name, a signal that ends `convert` removes it.
    if (folder != nullptr) folder->RemoveOnSignal(outcome.pending.TemporaryPath());
    StampListingTime(outcome.pending, listedAt);
    if (settings.verify) Check(input, outcome);
    if (outcome.converted && !settings.deferCommit) {
        const std::string notCommitted = CommitDocument(outcome.pending);
        if (!notCommitted.empty()) {
            outcome.converted = false;
            outcome.failure = notCommitted + EarlierLeft(outcome.documentPath);
        }
    }
    if (folder != nullptr) folder->RemoveOnSignal("");
    return outcome;
}

std::string FailureSentence(const ComponentOutcome& outcome) {
    if (outcome.errors.empty()) return outcome.failure;
    std::string sentence;
    for (std::size_t i = 0; i < outcome.errors.size() && i < kCausesNamed; ++i) {
        sentence += outcome.errors[i] + "; ";
    }
    if (outcome.errors.size() > kCausesNamed) {
        sentence.resize(sentence.size() - 2);
        sentence += " (and " + std::to_string(outcome.errors.size() - kCausesNamed) + " more); ";
    }
    return sentence + outcome.failure;
}

DocumentCheck CheckPendingDocument(const PendingDocument& pending, const std::string& input) {
    DocumentCheck check;
    if (!pending.HoldsDocument()) {
        check.problems.emplace_back("no document waits to be checked");
        return check;
    }
    DocumentVerifier verifier;
    verifier.SetInputFolder(sys::FolderToJoin(input));
    const VerifyReport report = verifier.VerifyFile(pending.TemporaryPath());
    check.passed = report.ok();
    for (const VerifyProblem& problem : report.problems) {
        check.problems.push_back(problem.ToString());
    }
    if (report.omitted > 0) {
        check.problems.push_back(std::to_string(report.omitted) + " more problems not listed");
    }
    return check;
}

void PrepareChecker() {
    // A check of an empty text starts libxml2 and finds its one problem at once.
    (void)DocumentVerifier().Verify("");
}

std::string CommitDocument(PendingDocument& pending) {
    OXESetLastErrorText("");
    if (pending.Flush() < 0 || pending.Commit() < 0) {
        std::string reason = OXEGetLastErrorText(); // before Discard, which may set another
        if (reason.empty())
            reason = "cannot move document into place '" + pending.FinalPath() + "'";
        (void)pending.Discard(); // a document whose flush failed still waits
        return reason;
    }
    // Makes the rename itself last, as ConvertFolder does; the document is in place either way.
    (void)pending.FlushFolder();
    return "";
}

} // namespace talvxml::cli
