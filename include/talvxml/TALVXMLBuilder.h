// The exported converter: one component folder in, one TALVXML.xml document out.
#pragma once

#include "Export.h"
#include "OXEUnicodeString.h"

class OXEIXMLPPWriter_var;
struct ExportMetadata;

// Converts a folder that holds one component (an assembly file ending in "uct", part files, and
// metadata files ending in "csv") into the product-structure document "TALVXML.xml".
//
//     TALVXMLBuilder builder;
//     OXEUnicodeString in("parts/pump"), out("export/pump");
//     int unused1 = 0, unused2 = 0;
//     long status = builder.convertIntoTALVXML(in, out, unused1, unused2);
//     if (status < 0) std::cerr << OXEGetLastErrorText() << '\n';
//
// A builder numbers the elements it writes from a running counter that starts at 0 and goes on
// over the runs of the same builder. One builder serves one run at a time; builders on different
// threads are independent.
class TALVXML_API TALVXMLBuilder {
public:
    TALVXMLBuilder();
    virtual ~TALVXMLBuilder();

    // Lists `inputFolder`, reads its metadata files and writes `outputFolder`/TALVXML.xml.
    // The two int arguments are kept for the exported signature; they are neither read nor
    // written. Returns 0 when the document is complete at its path, or a negative status
    // (OXEStatus.h) when the folder cannot be listed or the document cannot be written; the
    // reason is then in OXEGetLastErrorText(), and an earlier TALVXML.xml stays as it was.
    // Neither folder string is changed.
    long convertIntoTALVXML(OXEUnicodeString& inputFolder, OXEUnicodeString& outputFolder, int&,
                            int&);

    // Writes an element whose whole content is `text`: start tag, text, end tag. Returns the
    // status of closing the element.
    long addElement(const OXEUnicodeString& name, const OXEUnicodeString& text,
                    OXEIXMLPPWriter_var& writer);

    // Turns a unique identifier into an external identifier in place: every "vq://" becomes
    // "Vostr_" ("vq://K7" gives "Vostr_K7").
    static void formatID(OXEUnicodeString& id);

private:
    friend class TALVXMLBuilderTestAccess;

    // Puts the upper-case hexadecimal SHA-256 digest of `input`'s bytes into `output`.
    // Returns 0, or 1 for an empty input (then `output` keeps its content).
    long ComputeIDfromString(OXEUnicodeString input, OXEUnicodeString& output);
    // Appends `number` in decimal to `id` ("ID_File_" and 12 give "ID_File_12").
    void buildID(OXEUnicodeString& id, int number);

    // The assembly's Product element.
    void handleProduct(OXEUnicodeString& uniqueId, OXEUnicodeString& name,
                       OXEUnicodeString& description, OXEUnicodeString& timeCreated,
                       OXEUnicodeString& timeModified, OXEIXMLPPWriter_var& writer, int& fileCount);
    // A part's Product element and its Rep3DAggr.
    void handlePart(OXEUnicodeString& uniqueId, OXEUnicodeString& partName,
                    OXEUnicodeString& description, OXEUnicodeString& timeCreated,
                    OXEUnicodeString& timeModified, OXEIXMLPPWriter_var& writer, int& fileCount);
    // A structure file's File element.
    void handleFile(OXEUnicodeString& uniqueId, OXEIXMLPPWriter_var& writer,
                    OXEUnicodeString& entryName);

    // Sets the fields of `metadata` that the metadata file at `path` names.
    void readMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata);
    // The root element, the InfoHeader and the opened ProductStructure.
    void writeHeader(OXEIXMLPPWriter_var& writer, const ExportMetadata& metadata, int productIndex);

    int idCounter;
};
