// The verifier's public face: one pass over the document with the schema, the document checks
// and, with a component folder, the comparison with the folder's conversion; a second pass only
// for the places of problems that the end of the document showed.
#include "DocumentVerifier.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "DocumentRules.h"
#include "DocumentSource.h"
#include "ExportMetadata.h"
#include "FileSystem.h"
#include "FolderComparison.h"
#include "FormRecognizer.h"
#include "FormatNames.h"
#include "ListingRules.h"
#include "MetadataReader.h"
#include "Numbering.h"
#include "OXEStatus.h"
#include "OXEUnicodeString.h"
#include "Problems.h"
#include "ReferencePlaces.h"
#include "SchemaValidation.h"
#include "WrittenForm.h"
#include "XmlStream.h"

namespace talvxml {

std::string VerifyProblem::ToString() const {
    std::string text;
    if (line > 0) text = "line " + std::to_string(line);
    if (!path.empty()) text += (text.empty() ? "" : ", ") + path;
    if (!text.empty()) text += ": ";
    return text + message;
}

std::string VerifyProblem::ToJson(std::string_view file) const {
    return "{\"file\":" + verify::JsonString(file) +
           ",\"line\":" + (line > 0 ? std::to_string(line) : std::string("null")) +
           ",\"path\":" + verify::JsonString(path) + ",\"message\":" + verify::JsonString(message) +
           "}";
}

std::string PrintableText(std::string_view text) {
    return verify::OneLine(text, std::string_view::npos);
}

namespace {

using verify::DocumentSource;
using verify::ProblemSink;

verify::FolderMetadata ReadMetadata(const std::string& folder) {
    verify::FolderMetadata metadata;
    metadata.folder = folder;
    ExportMetadata read;
    OXESetLastErrorText("");
    if (ReadFolderMetadata(OXEUnicodeString(folder), read) < 0) {
        metadata.failure = OXEGetLastErrorText();
        return metadata;
    }
    metadata.read = true;
    metadata.uniqueId = std::string(read.uniqueId.View());
    metadata.timeCreated = std::string(read.timeCreated.View());
    return metadata;
}

// Feeds the whole of `source` to `stream`; `each` sees every piece before the stream does.
// False when the document cannot be read (the problem is added).
template <class Each>
bool Feed(DocumentSource& source, const std::string& name, verify::XmlStream& stream,
          ProblemSink& problems, Each&& each) {
    std::string error;
    if (!source.Open(error)) {
        problems.Add(0, "", "cannot read the document " + verify::Quoted(name) + ": " + error);
        return false;
    }
    std::string_view piece;
    bool start = true;
    while (source.Next(piece, error)) {
        start = false;
        each(piece);
        if (!stream.Feed(piece)) break;
    }
    if (!error.empty()) {
        problems.Add(0, "", "cannot read the document " + verify::Quoted(name) + ": " + error);
        return false;
    }
    if (start) {
        problems.Add(0, "", "not well-formed XML: the document is empty");
        return false;
    }
    stream.Finish();
    return true;
}

// Whether the file `document` lies in `folder` itself, or is the folder's own document reached
// by another name (a link to it, another hard link): by identity, however either is spelled
// (on Windows also a folder whose name ends in a dot or a blank).
bool InFolder(const std::string& document, const std::string& folder) {
    sys::FileStatus target;
    if (sys::Status(folder, target) || !target.identity.IsKnown()) return false;
    sys::FileStatus status;
    const std::string parent = sys::ParentFolder(document);
    if (!parent.empty() && !sys::Status(parent, status) && status.identity == target.identity) {
        return true;
    }
    sys::FileStatus own;
    return !sys::Status(document, status) &&
           !sys::Status(folder + "/" + std::string(format::kDocumentName), own) &&
           status.identity.IsKnown() && status.identity == own.identity;
}

// The exact form a conversion writes, read without an XML parser; with the folder, its
// conversion read beside the document and compared with it as they go.
verify::FormVerdict Recognize(DocumentSource& source, const verify::FolderMetadata* metadata,
                              const verify::FolderConversion* conversion) {
    std::string unreadable;
    if (!source.Open(unreadable)) return {};
    if (metadata == nullptr) return verify::RecognizeWrittenForm(source, nullptr);
    if (!metadata->read || conversion == nullptr || !conversion->Failure().empty() ||
        !conversion->Causes().empty()) {
        return {}; // the full check says why
    }
    DocumentSource converted = DocumentSource::File(conversion->Document(), UINT64_MAX);
    if (!converted.Open(unreadable)) return {};
    return verify::RecognizeWrittenForm(source, metadata, &converted);
}

VerifyReport Check(DocumentSource& source, const std::string& name, const std::string& inputFolder,
                   std::size_t problemLimit, bool documentInFolder, bool thorough) {
    ProblemSink problems(problemLimit);
    std::string unreadable;
    if (!source.Open(unreadable)) { // before anything is done for the folder
        problems.Add(0, "", "cannot read the document " + verify::Quoted(name) + ": " + unreadable);
        VerifyReport report;
        problems.MoveInto(report);
        return report;
    }
    // The folder converted once, for the recognizer and for the full check, and its metadata as
    // the conversion read it; read on its own when the folder cannot be converted, so that the
    // problem says why (without metadata there is nothing to compare).
    std::optional<verify::FolderMetadata> metadata;
    std::unique_ptr<verify::FolderConversion> conversion;
    if (!inputFolder.empty()) {
        conversion = std::make_unique<verify::FolderConversion>(inputFolder, documentInFolder);
        metadata = conversion->Metadata();
        if (!metadata->read) metadata = ReadMetadata(inputFolder);
        if (!metadata->read) conversion.reset();
    }
    verify::FormVerdict verdict;
    if (!thorough) {
        verdict = Recognize(source, metadata ? &*metadata : nullptr, conversion.get());
        if (verdict.accepted) {
            VerifyReport report;
            report.keyCheck = std::move(verdict.keyCheck);
            return report;
        }
    }

    verify::DeferredChecks deferred;
    std::string keyCheck;
    bool placed = false; // every problem the end showed is said at its place already
    {
        verify::XmlStream stream(&problems);
        verify::SchemaValidation schema(stream, problems, verify::SchemaKind::kStreaming);
        verify::DocumentRules rules(stream, problems, metadata ? &*metadata : nullptr, &schema);
        stream.AddReader(&rules);
        verify::NumberingRules numbering(stream, problems);
        stream.AddReader(&numbering);
        verify::ListingRules listing(stream, problems);
        stream.AddReader(&listing);
        // Of a document the recognizer read to its end as a conversion writes it, the written
        // form is known: it is not compared again.
        std::optional<verify::WrittenForm> form;
        if (thorough || !verdict.formWhole) {
            form.emplace(source.Again());
            stream.AddReader(&*form);
        }
        // Before the byte where the recognizer stopped, the document is what a conversion
        // writes: the references that may name nothing are noted from there on.
        verify::ReferencePlaces places(stream, thorough ? 0 : verdict.offset);
        stream.AddReader(&places);
        std::unique_ptr<verify::FolderComparison> comparison;
        if (conversion) {
            comparison = std::make_unique<verify::FolderComparison>(stream, problems, inputFolder,
                                                                    std::move(conversion));
            stream.AddReader(comparison.get());
        }
        bool first = true;
        const auto each = [&](std::string_view piece) {
            if (first) rules.CheckDeclaration(piece.substr(0, 64));
            first = false;
        };
        if (!Feed(source, name, stream, problems, each)) {
            VerifyReport report;
            problems.MoveInto(report);
            return report;
        }
        rules.Finish();
        if (comparison) comparison->Finish(stream.Stopped());
        deferred = rules.Deferred();
        if (form) {
            form->Finish(stream.Stopped());
            deferred.formLine = form->DifferenceLine();
            deferred.formDifference = form->Difference();
        }
        deferred.fileRefs = numbering.FileRefs();
        deferred.pairNames = !stream.Stopped() && listing.NamesDiffer();
        keyCheck = rules.KeyCheck();
        if (deferred.Needed() && places.Cover(deferred)) {
            places.Report(deferred, problems);
            placed = true;
        }
    }
    if (deferred.Needed() && !placed) {
        // Where the references that name nothing stand, and the identifiers that could not be
        // checked when they passed: the document once more, without the schema.
        verify::XmlStream stream(nullptr);
        verify::DeferredRules rules(stream, problems, deferred);
        stream.AddReader(&rules);
        std::optional<verify::NamePairing> pairing;
        if (deferred.pairNames) {
            pairing.emplace(stream, problems, source.Again());
            stream.AddReader(&*pairing);
        }
        Feed(source, name, stream, problems, [](std::string_view) {});
        rules.Finish();
    }
    if (!thorough && problems.Empty()) {
        // The full check found nothing where the document is not the written form: no document
        // passes without being what a conversion writes.
        problems.Add(0, "",
                     "not as a conversion writes it at byte " + std::to_string(verdict.offset + 1) +
                         ": " + verdict.reason);
    }
    VerifyReport report;
    problems.MoveInto(report);
    report.keyCheck = std::move(keyCheck);
    return report;
}

// Check, but what it throws (no memory left, no thread) is the document's one problem: a host
// checking many documents goes on with the next.
VerifyReport CheckCatching(DocumentSource& source, const std::string& name,
                           const std::string& inputFolder, std::size_t problemLimit,
                           bool documentInFolder, bool thorough) {
    std::string why;
    try {
        return Check(source, name, inputFolder, problemLimit, documentInFolder, thorough);
    } catch (const std::bad_alloc&) {
        why = "no memory left";
    } catch (const std::exception& e) {
        why = e.what();
    }
    VerifyReport report;
    report.problems.push_back(
        {0, "",
         verify::OneLine("the document " + verify::Quoted(name) + " cannot be checked: " + why)});
    return report;
}

} // namespace

VerifyReport DocumentVerifier::Verify(std::string_view document) const {
    DocumentSource source = DocumentSource::Memory(document);
    return CheckCatching(source, std::string(format::kDocumentName), inputFolder_, problemLimit_,
                         false, thorough_);
}

VerifyReport DocumentVerifier::VerifyFile(const std::string& path) const {
    DocumentSource source = DocumentSource::File(path, sizeLimit_);
    bool inFolder = false;
    try {
        inFolder = !inputFolder_.empty() && InFolder(path, inputFolder_);
    } catch (const std::exception&) {
        // the check itself reports what it cannot do
    }
    return CheckCatching(source, path, inputFolder_, problemLimit_, inFolder, thorough_);
}

std::vector<VerifyProblem> DocumentVerifier::SchemaProblems(std::string_view document) {
    ProblemSink problems(kDefaultProblemLimit);
    {
        DocumentSource source = DocumentSource::Memory(document);
        verify::XmlStream stream(&problems, true);
        verify::SchemaValidation schema(stream, problems, verify::SchemaKind::kWhole);
        Feed(source, std::string(format::kDocumentName), stream, problems, [](std::string_view) {});
    }
    VerifyReport report;
    problems.MoveInto(report);
    return std::move(report.problems);
}

} // namespace talvxml
