// The run's element loops after the header: the structure elements and the File elements. Into
// the library's own file writer, a part's group (Product and Rep3DAggr) and a File are written
// from the patterns learned from handlePart and handleFile (GroupRenderer) wherever their names
// allow it; every other group, and every group for a writer that a host put in place, goes
// through the element writer's calls.
#include <optional>
#include <string>
#include <string_view>

#include "ConversionRun.h"
#include "FileExtension.h"
#include "GroupRenderer.h"
#include "PLMBasicFileUtilities.h"
#include "PartName.h"
#include "Prefetch.h"
#include "XMLStreamWriter.h"

namespace talvxml::detail {

namespace {

// Below this many structure files the patterns are not learned: learning writes some forty groups
// through the calls and checks them (about 0.5 M instructions, what some forty parts cost through
// the calls), and a small folder is written as fast without.
constexpr int kFewestFilesForPatterns = 64;

// The depths at which the groups stand: a part's in ProductStructure, a File in TALVXML.
constexpr std::size_t kPartDepth = 2;
constexpr std::size_t kFileDepth = 1;

} // namespace

void ConversionRun::WriteElements(TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer,
                                  ScanResult& scan, WriteResult& written) {
    OXEListValOXEUnicodeString& files = scan.files;
    ExportMetadata& metadata = scan.metadata;
    int fileCount = files.Size(); // handed to the element writers, which leave it as it is
    const int productIndex = scan.productIndex;
    XMLStreamWriter* const own =
        fileCount >= kFewestFilesForPatterns ? OwnStreamWriter(writer) : nullptr;
    GroupRenderer partGroups;
    GroupRenderer fileGroups;
    if (own != nullptr) {
        // Learned from the element writers themselves, with this run's metadata and file count;
        // they take the counter as they find it, so it is set for each group and put back.
        const int counter = builder.idCounter;
        const GroupRenderer::WriteGroup part = [&](OXEIXMLPPWriter_var& to, int number,
                                                   GroupRenderer::Fields fields) {
            builder.idCounter = number;
            OXEUnicodeString name(fields[0].data(), fields[0].size());
            builder.handlePart(metadata.uniqueId, name, metadata.description, metadata.timeCreated,
                               metadata.timeModified, to, fileCount);
        };
        const GroupRenderer::WriteGroup file = [&](OXEIXMLPPWriter_var& to, int number,
                                                   GroupRenderer::Fields fields) {
            builder.idCounter = number;
            OXEUnicodeString name(fields[0].data(), fields[0].size());
            builder.handleFile(metadata.uniqueId, to, name);
        };
        const std::string nameMarker = GroupRenderer::Marker(0);
        const std::string extensionMarker = GroupRenderer::Marker(1);
        const std::string entryMarker = nameMarker + "." + extensionMarker;
        const std::string_view partMarkers[] = {nameMarker};
        const std::string_view partCheck[] = {"shaft_0012345"};
        const std::string_view fileMarkers[] = {entryMarker, extensionMarker};
        const std::string_view fileCheck[] = {"shaft.shape3d", "shape3d"};
        partGroups.Learn(part, kPartDepth, partMarkers, partCheck);
        fileGroups.Learn(file, kFileDepth, fileMarkers, fileCheck);
        builder.idCounter = counter;
    }

    for (int j = 1; j <= fileCount; ++j) {
        PrefetchEntry(files, j + kPrefetchAhead);
        if (j == productIndex) {
            builder.handleProduct(metadata.uniqueId, metadata.name, metadata.description,
                                  metadata.timeCreated, metadata.timeModified, writer, fileCount);
            continue;
        }
        const std::string_view name = PartNameOf(files[j].View());
        if (own != nullptr) {
            const std::string_view fields[] = {name};
            if (partGroups.CanRender(*own, builder.idCounter, fields)) {
                partGroups.Render(*own, builder.idCounter, fields);
                ++builder.idCounter;
                ++written.groupsRendered;
                continue;
            }
        }
        OXEUnicodeString partName(name.data(), name.size());
        builder.handlePart(metadata.uniqueId, partName, metadata.description, metadata.timeCreated,
                           metadata.timeModified, writer, fileCount);
    }
    writer->EndElement(); // ProductStructure

    for (int j = 1; j <= fileCount; ++j) {
        PrefetchEntry(files, j + kPrefetchAhead);
        OXEUnicodeString& entry = files[j];
        if (own != nullptr) {
            // A name without an extension has no File: handleFile traces it and takes its number.
            if (const std::optional<std::string_view> extension = Extension(entry)) {
                const std::string_view fields[] = {entry.View(), *extension};
                if (fileGroups.CanRender(*own, builder.idCounter, fields)) {
                    fileGroups.Render(*own, builder.idCounter, fields);
                    ++builder.idCounter;
                    ++written.groupsRendered;
                    continue;
                }
            }
        }
        builder.handleFile(metadata.uniqueId, writer, entry);
    }
    writer->EndElement(); // TALVXML
}

} // namespace talvxml::detail
