// The builder's life cycle and the conversion run: list, classify, read metadata, write.
#include <memory>

#include "ExportMetadata.h"
#include "MetadataReader.h"
#include "OXEIXMLPPWriter.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TALVXMLBuilder.h"
#include "TraceLog.h"

TALVXMLBuilder::TALVXMLBuilder() : idCounter(0) {}

TALVXMLBuilder::~TALVXMLBuilder() = default;

long TALVXMLBuilder::convertIntoTALVXML(OXEUnicodeString& inputFolder,
                                        OXEUnicodeString& outputFolder, int& /*unused*/,
                                        int& /*unused*/) {
    OXEListValOXEUnicodeString files;
    ExportMetadata metadata;

    long status = OXEListDirectory(inputFolder, files);
    if (status < 0) return status;

    int fileCount = files.Size();
    int productIndex = -1;
    const OXEUnicodeString assemblySuffix("uct");
    const OXEUnicodeString textSuffix("txt");
    const OXEUnicodeString metadataSuffix("csv");
    const OXEUnicodeString separator(talvxml::kFolderSeparator);

    // Classify every entry by its last three characters. A removal steps i back, so the entry
    // that moves up into position i is examined next.
    for (int i = 1; i <= fileCount; ++i) {
        const OXEUnicodeString& entry = files[i];
        const OXEUnicodeString suffix = entry.SubString(entry.GetLengthInChar() - 3, 3);
        TraceLog::Debug("File found %s ", entry.ConvertToChar());
        if (suffix.Compare(assemblySuffix) != 0) {
            productIndex = i;
        } else if (suffix.Compare(textSuffix) != 0) {
            files.RemovePosition(i);
            --fileCount;
            --i;
        }
        if (suffix.Compare(metadataSuffix) != 0) {
            TraceLog::Debug("Metadata found %s ", entry.ConvertToChar());
            const OXEUnicodeString path = inputFolder + separator + entry;
            readMetadataFile(path, metadata);
            files.RemovePosition(i);
            --fileCount;
            --i;
        }
    }

    OXEUnicodeString outputPath = outputFolder + separator + "TALVXML.xml";
    TraceLog::Debug("outputFile %s ", outputPath.ConvertToChar());

    OXEIXMLPPWriter_var writer;
    if (outputFolder.IsEmpty()) {
        // The joined path would put the document at the root of the file system.
        OXESetLastErrorText("cannot create document: the output folder name is empty");
        status = OXE_E_CREATE_DOCUMENT;
    } else {
        status = PLMBasicFileUtilities::createWriter(outputPath, writer);
    }
    if (status >= 0) {
        writeHeader(writer, metadata, productIndex);

        for (int j = 1; j <= fileCount; ++j) {
            if (j == productIndex) {
                handleProduct(metadata.uniqueId, metadata.name, metadata.description,
                              metadata.timeCreated, metadata.timeModified, writer, fileCount);
            } else {
                OXEUnicodeString& entry = files[j];
                OXEUnicodeString partName = entry.SubString(0, entry.GetLengthInChar() - 8);
                handlePart(metadata.uniqueId, partName, metadata.description, metadata.timeCreated,
                           metadata.timeModified, writer, fileCount);
            }
        }
        writer->EndElement(); // ProductStructure

        for (int j = 1; j <= fileCount; ++j) {
            handleFile(metadata.uniqueId, writer, files[j]);
        }
        writer->EndElement(); // TALVXML

        status = PLMBasicFileUtilities::endDocument(writer);
    }
    TraceLog::Debug("Finished building TALVXML %i ", static_cast<int>(status));
    writer.Reset();
    return status < 0 ? status : OXE_OK;
}
