// The run's scan: the input folder listed once, its entries traced and classified in list order,
// the metadata files read as they come, the findings gathered.
#include <string>
#include <string_view>
#include <system_error>

#include "ConversionRun.h"
#include "EntryKind.h"
#include "FileExtension.h"
#include "FolderIdentity.h"
#include "MetadataReader.h"
#include "OXEListDirectory.h"
#include "OXEStatus.h"
#include "PartName.h"
#include "Prefetch.h"
#include "StringStorage.h"
#include "SystemError.h"
#include "TraceLog.h"
#include "XmlCharacters.h"

namespace talvxml::detail {

namespace {

// The lists the listing fills: the structure files, which the write needs, and the entries that
// are only traced (and, for a metadata file, read) during the scan.
enum ListingGroup : int { kStructureFiles = 0, kPassedEntries = 1, kLeftOut = -1 };

// The metadata file that last set each text of the record, for the findings about them: an
// entry of the scan's list of passed entries, which lives as long as the scan.
struct MetadataSources {
    const OXEUnicodeString* name = &kNone;
    const OXEUnicodeString* uniqueId = &kNone;
    const OXEUnicodeString* description = &kNone;
    void Note(unsigned fieldsSet, const OXEUnicodeString& file) {
        if ((fieldsSet & kNameField) != 0) name = &file;
        if ((fieldsSet & kUniqueIdField) != 0) uniqueId = &file;
        if ((fieldsSet & kDescriptionField) != 0) description = &file;
    }
    static inline const OXEUnicodeString kNone;
};

// A part file whose part name (the name the document gives it) would be empty.
void CheckPartName(const OXEUnicodeString& entry, ScanFindings& findings) {
    if (PartNameOf(entry.View()).empty()) findings.EmptyPartName(entry);
}

// The findings about one structure file's name: no extension (handleFile's rule), a character
// XML cannot carry (the writer's rule), bytes that are not UTF-8, and for a part an empty part
// name.
void CheckStructureFile(const OXEUnicodeString& entry, bool assembly, ScanFindings& findings) {
    const bool extension = Extension(entry).has_value();
    if (!extension) findings.NoExtension(entry);
    if (const UncarriableCharacter c = FindUncarriable(entry.View())) {
        findings.UncarriableName(entry, c);
    }
    // The document carries the text, the folder holds the bytes: they must be one name.
    if (entry.NarrowView() != entry.View()) findings.NameNotUtf8(entry);
    // (A name without extension is refused already: one finding of it is enough.)
    if (!assembly && extension) CheckPartName(entry, findings);
}

// The findings about the metadata texts that the document would carry: the name only in the
// assembly's Product, the others in every structure element.
void CheckMetadata(const ExportMetadata& metadata, const MetadataSources& sources, int fileCount,
                   int productIndex, ScanFindings& findings) {
    const struct {
        const char* field;
        const OXEUnicodeString& text;
        const OXEUnicodeString& source;
        bool written;
    } texts[] = {{"Name", metadata.name, *sources.name, productIndex != -1},
                 {"UniqueID", metadata.uniqueId, *sources.uniqueId, fileCount > 0},
                 {"Description", metadata.description, *sources.description, fileCount > 0}};
    for (const auto& text : texts) {
        if (!text.written) continue;
        if (const UncarriableCharacter c = FindUncarriable(text.text.View())) {
            findings.UncarriableMetadata(text.field, text.source, c);
        }
    }
    if (fileCount == 0) findings.NoStructureFile();
    if (metadata.uniqueId.IsEmpty()) findings.NoUniqueId();
}

} // namespace

long ConversionRun::Scan(const OXEUnicodeString& inputFolder, const OXEUnicodeString& outputFolder,
                         const RunOptions& options, bool traced, ScanResult& scan) {
    // Converted into itself, a folder holds what an earlier run wrote: that is no part of the
    // component, or every run would give another document.
    scan.intoItself = options.leaveOutOwnOutput || IsSameFolder(inputFolder, outputFolder);
    if (options.checkFolderUnchanged) scan.before = TakeFolderStamp(inputFolder);

    // Listed into two lists, each in list order: the structure files stay for the write, the
    // others only until they are traced, and a note is not kept at all when nothing is traced,
    // so that memory follows the structure files. The kind of an entry is that of its bytes as
    // listed: its ending is ASCII, which every reading of the bytes keeps.
    InputFolder folder;
    OXEListValOXEUnicodeString passed;
    OXEListValOXEUnicodeString* const lists[] = {&scan.files, &passed};
    const auto group = [&](std::string_view name) {
        if (scan.intoItself && IsRunOutput(name)) return kLeftOut;
        if (options.checkFolderUnchanged) scan.listing.Add(name);
        switch (ClassifyEntry(name)) {
        case EntryKind::kAssembly:
        case EntryKind::kPart: return kStructureFiles;
        case EntryKind::kMetadata: return kPassedEntries;
        case EntryKind::kNote: return traced ? kPassedEntries : kLeftOut;
        }
        return kStructureFiles;
    };
    const long listed = folder.List(inputFolder, group, lists);
    if (listed < 0) return listed;
    scan.listed = true;

    // The two lists merged back into list order: each entry traced before its kind is decided,
    // a metadata file read at once.
    const bool gather = options.gatherFindings;
    MetadataReader reader(scan.metadata);
    MetadataSources sources;
    const OXEListValOXEUnicodeString& files = scan.files;
    const int fileCount = files.Size();
    const int passedCount = passed.Size();
    for (int s = 1, p = 1; s <= fileCount || p <= passedCount;) {
        const bool structureFile =
            p > passedCount || (s <= fileCount && NarrowBytes(files[s]) < NarrowBytes(passed[p]));
        if (structureFile) {
            PrefetchEntry(files, s + kPrefetchAhead);
            const OXEUnicodeString& entry = files[s];
            TraceLog::Debug("File found %s ", entry.ConvertToChar());
            const bool assembly = ClassifyEntry(Utf8Bytes(entry)) == EntryKind::kAssembly;
            if (assembly) {
                // An earlier assembly entry is written as a part: its part name counts then.
                const int earlier = scan.productIndex;
                if (gather && earlier > 0 && Extension(files[earlier]).has_value()) {
                    CheckPartName(files[earlier], scan.findings);
                }
                scan.productIndex = s;
            }
            if (gather) CheckStructureFile(entry, assembly, scan.findings);
            ++s;
            continue;
        }
        PrefetchEntry(passed, p + kPrefetchAhead);
        const OXEUnicodeString& entry = passed[p++];
        TraceLog::Debug("File found %s ", entry.ConvertToChar());
        if (ClassifyEntry(Utf8Bytes(entry)) != EntryKind::kMetadata) continue; // a note
        TraceLog::Debug("Metadata found %s ", entry.ConvertToChar());
        unsigned fieldsSet = 0;
        std::error_code passedOver;
        // Read as TALVXMLBuilder::readMetadataFile reads it, and told why it was passed over.
        const long read = reader.ReadEntry(folder, inputFolder, entry, &fieldsSet, &passedOver);
        if (read < 0) return read;
        if (gather) sources.Note(fieldsSet, entry);
        if (gather && IsUnreadableByPermission(sys::ErrnoOf(passedOver))) {
            scan.findings.MetadataUnreadable(entry, passedOver);
        }
    }
    reader.Finish();
    if (gather) {
        CheckMetadata(scan.metadata, sources, fileCount, scan.productIndex, scan.findings);
        scan.uniqueId = std::string(scan.metadata.uniqueId.NarrowView());
    }
    return OXE_OK;
}

} // namespace talvxml::detail
