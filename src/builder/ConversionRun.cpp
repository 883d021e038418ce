// The builder's life cycle and the conversion run: list, classify, read metadata, write.
#include "ConversionRun.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "EntryKind.h"
#include "ExportMetadata.h"
#include "FileExtension.h"
#include "FolderIdentity.h"
#include "FolderStamp.h"
#include "FormatNames.h"
#include "MetadataReader.h"
#include "OXEIXMLPPWriter.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "PartName.h"
#include "Prefetch.h"
#include "SystemError.h"
#include "TraceLog.h"
#include "XmlCharacters.h"

TALVXMLBuilder::TALVXMLBuilder() : idCounter(0) {}

TALVXMLBuilder::~TALVXMLBuilder() = default;

long TALVXMLBuilder::convertIntoTALVXML(OXEUnicodeString& inputFolder,
                                        OXEUnicodeString& outputFolder, int& /*unused*/,
                                        int& /*unused*/) {
    talvxml::detail::RunControl control; // the document as it comes, whatever the scan finds
    return talvxml::detail::ConversionRun::Execute(*this, inputFolder, outputFolder, control);
}

namespace talvxml::detail {

namespace {

// A NUL in a folder name would cut the path the system is given short, so that the run read and
// wrote another folder: such a name is refused before anything is read or written.
long RefuseNul(const OXEUnicodeString& folder) {
    std::string shown;
    for (const char c : folder.NarrowView()) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    OXESetLastErrorText("folder name '" + shown +
                        "' holds a NUL character, which no path can hold");
    return OXE_E_INVALID_ARGUMENT;
}

bool HoldsNul(const OXEUnicodeString& text) {
    return text.NarrowView().find('\0') != std::string_view::npos;
}

// True for what a run writes into its output folder: the document and its temporary files.
bool IsRunOutput(const OXEUnicodeString& entry) {
    const std::string_view name = entry.NarrowView();
    return DocumentFile::IsFinalName(name, format::kDocumentName) ||
           DocumentFile::IsTemporaryName(name, format::kDocumentName);
}

// A part file whose part name (the name the document gives it) would be empty.
void CheckPartName(const OXEUnicodeString& entry, ScanFindings& findings) {
    if (PartNameOf(entry.View()).empty()) findings.EmptyPartName(entry);
}

// The metadata file that last set each text of the record, for the findings about them.
struct MetadataSources {
    OXEUnicodeString name, uniqueId, description;
    void Note(unsigned fieldsSet, const OXEUnicodeString& file) {
        if ((fieldsSet & kNameField) != 0) name = file;
        if ((fieldsSet & kUniqueIdField) != 0) uniqueId = file;
        if ((fieldsSet & kDescriptionField) != 0) description = file;
    }
};

// The findings about the metadata texts that the document would carry: the name only in the
// assembly's Product, the others in every structure element.
void CheckMetadata(const ExportMetadata& metadata, const MetadataSources& sources, int fileCount,
                   int productIndex, ScanFindings& findings) {
    const struct {
        const char* field;
        const OXEUnicodeString& text;
        const OXEUnicodeString& source;
        bool written;
    } texts[] = {{"Name", metadata.name, sources.name, productIndex != -1},
                 {"UniqueID", metadata.uniqueId, sources.uniqueId, fileCount > 0},
                 {"Description", metadata.description, sources.description, fileCount > 0}};
    for (const auto& text : texts) {
        if (!text.written) continue;
        if (const UncarriableCharacter c = FindUncarriable(text.text.View())) {
            findings.UncarriableMetadata(text.field, text.source, c);
        }
    }
    if (fileCount == 0) findings.NoStructureFile();
    if (metadata.uniqueId.IsEmpty()) findings.NoUniqueId();
}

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

// What a listing held, as the run's scan saw it: its entries (the run's own output left out)
// counted and summed up by a hash of each, in any order. Equal digests of two listings mean the
// same names.
class ListingDigest {
public:
    void Add(std::string_view name) {
        // Eight bytes at a time, each word mixed in by a multiply, the last one filled with
        // zeros and the length in the seed; then a finaliser, so that the sum of many is as good
        // as one hash.
        constexpr std::uint64_t kMultiplier = 0xff51afd7ed558ccdULL;
        std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
        const auto mix = [&h](std::uint64_t word) {
            h = (h ^ word) * kMultiplier;
            h ^= h >> 32;
        };
        std::size_t i = 0;
        for (; i + 8 <= name.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, name.data() + i, 8);
            mix(word);
        }
        if (i < name.size()) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; i + k < name.size(); ++k) {
                word |= std::uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
            }
            mix(word);
        }
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 33;
        sum_ += h;
        ++count_;
    }
    bool operator==(const ListingDigest&) const = default;

private:
    std::uint64_t sum_ = 0;
    std::size_t count_ = 0;
};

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
            if (!(intoItself && IsRunOutput(again[i]))) now.Add(again[i].NarrowView());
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

long ConversionRun::Execute(TALVXMLBuilder& builder, const OXEUnicodeString& inputFolder,
                            const OXEUnicodeString& outputFolder, RunControl& control) {
    if (HoldsNul(inputFolder)) return RefuseNul(inputFolder);
    if (HoldsNul(outputFolder)) return RefuseNul(outputFolder);

    OXEListValOXEUnicodeString files;
    ExportMetadata metadata;

    FolderStamp before;
    ListingDigest listed;
    if (control.checkFolderUnchanged) before = TakeFolderStamp(inputFolder);
    long status = OXEListDirectory(inputFolder, files);
    if (status < 0) return status;

    // Converted into itself, a folder holds what an earlier run wrote: that is no part of the
    // component, or every run would give another document.
    const bool intoItself = control.leaveOutOwnOutput || IsSameFolder(inputFolder, outputFolder);
    const bool gather = control.gatherFindings;
    MetadataSources sources;

    int fileCount = files.Size();
    int productIndex = -1;
    const OXEUnicodeString separator(talvxml::kFolderSeparator);

    // Classify every entry by its last three characters. A removal steps i back, so the entry
    // that moves up into position i is examined next.
    for (int i = 1; i <= fileCount; ++i) {
        PrefetchEntry(files, i + kPrefetchAhead);
        const OXEUnicodeString& entry = files[i];
        if (intoItself && IsRunOutput(entry)) {
            files.RemovePosition(i);
            --fileCount;
            --i;
            continue;
        }
        if (control.checkFolderUnchanged) listed.Add(entry.NarrowView());
        // Told before anything is removed: the entry's bytes go with it.
        const EntryKind kind = ClassifyEntry(entry.View());
        const bool assembly = kind == EntryKind::kAssembly;
        const bool text = kind == EntryKind::kNote;
        const bool metadataFile = kind == EntryKind::kMetadata;
        TraceLog::Debug("File found %s ", entry.ConvertToChar());
        bool structureFile = true;
        if (assembly) {
            // An earlier assembly entry is written as a part: its part name counts then.
            if (gather && productIndex > 0 && Extension(files[productIndex]).has_value()) {
                CheckPartName(files[productIndex], control.findings);
            }
            productIndex = i;
        } else if (text) {
            structureFile = false;
            files.RemovePosition(i);
            --fileCount;
            --i;
        }
        if (metadataFile) {
            TraceLog::Debug("Metadata found %s ", entry.ConvertToChar());
            const OXEUnicodeString path = inputFolder + separator + entry;
            unsigned fieldsSet = 0;
            std::error_code passedOver;
            // Read as TALVXMLBuilder::readMetadataFile reads it, and told why it was passed over.
            status = ReadMetadataFile(path, metadata, &fieldsSet, &passedOver);
            if (status < 0) {
                // Read only in part, the metadata would make another document: none at all.
                TraceLog::Debug("Finished building TALVXML %i ", static_cast<int>(status));
                return status;
            }
            if (gather) sources.Note(fieldsSet, entry);
            if (gather && IsUnreadableByPermission(sys::ErrnoOf(passedOver))) {
                control.findings.MetadataUnreadable(entry, passedOver);
            }
            structureFile = false;
            files.RemovePosition(i);
            --fileCount;
            --i;
        }
        if (gather && structureFile) {
            const bool extension = Extension(entry).has_value();
            if (!extension) control.findings.NoExtension(entry);
            if (const UncarriableCharacter c = FindUncarriable(entry.View())) {
                control.findings.UncarriableName(entry, c);
            }
            // The document carries the text, the folder holds the bytes: they must be one name.
            if (entry.NarrowView() != entry.View()) control.findings.NameNotUtf8(entry);
            // (A name without extension is refused already: one finding of it is enough.)
            if (!assembly && extension) CheckPartName(entry, control.findings);
        }
    }
    if (gather) {
        CheckMetadata(metadata, sources, fileCount, productIndex, control.findings);
        control.uniqueId = std::string(metadata.uniqueId.NarrowView());
    }
    if (control.scanOnly) return OXE_OK;

    OXEUnicodeString outputPath =
        outputFolder + separator +
        OXEUnicodeString(format::kDocumentName.data(), format::kDocumentName.size());
    TraceLog::Debug("outputFile %s ", outputPath.ConvertToChar());

    OXEIXMLPPWriter_var writer;
    if (outputFolder.IsEmpty()) {
        // The joined path would put the document at the root of the file system.
        OXESetLastErrorText("cannot create document: the output folder name is empty");
        status = OXE_E_CREATE_DOCUMENT;
    } else if ((status = CheckCounter(builder.idCounter, fileCount, inputFolder)) < 0) {
        // Nothing is written: identifiers past the largest number would not be the format's.
    } else if (gather && ((control.holdBackCauses && control.findings.HasCause()) ||
                          (control.holdBackWarnings && control.findings.HasWarning()))) {
        status = HoldBack(control.findings, inputFolder);
    } else {
        status = PLMBasicFileUtilities::createWriter(outputPath, writer);
    }
    if (status >= 0) status = builder.writeHeader(writer, metadata, productIndex);
    if (status >= 0) {
        WriteElements(builder, writer, files, metadata, fileCount, productIndex, control);
        if (control.checkFolderUnchanged) {
            status = CheckUnchanged(before, listed, inputFolder, intoItself);
        }
        if (status >= 0) {
            status = control.deferCommit
                         ? PLMBasicFileUtilities::endDocumentPending(writer, control.pending)
                         : PLMBasicFileUtilities::endDocument(writer);
        }
    }
    // Released first: a document that is not complete is gone before the last line is traced.
    writer.Reset();
    TraceLog::Debug("Finished building TALVXML %i ", static_cast<int>(status));
    return status < 0 ? status : OXE_OK;
}

} // namespace talvxml::detail
