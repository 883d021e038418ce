// The exported converter: one component folder in, one TALVXML.xml document out.
#pragma once

#include "Export.h"
#include "OXEUnicodeString.h"

class OXEIXMLPPWriter_var;
struct ExportMetadata;
namespace talvxml::detail {
class ConversionRun;
}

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
//
// What a host must know: the document is written exactly as the format specifies, also where an
// importer then rejects it. A structure file whose name has no extension (".DS_Store", "README")
// gets no File element, so its FileRef dangles; a folder without an assembly or part file gives a
// rootRefs that names no Product; a character that XML cannot carry (a control character,
// U+FFFE) in a name or metadata text is written as U+FFFD, and in the UniqueID it makes the
// integrity key impossible to recompute from the document; a name that is not UTF-8 is written
// as its bytes read as Windows-1252, another file's name. Check a document with
// talvxml::DocumentVerifier (<talvxml/DocumentVerifier.h>) before import, or convert with
// talvxml::ConvertFolder (<talvxml/Conversion.h>), which reports these from the scan itself and
// by default writes no such document.
//
// Every public declaration of this class is part of the library's interface, and only those: a
// shared library exports each public member (marked one by one), none of the private ones.
class TALVXMLBuilder {
public:
    TALVXML_API TALVXMLBuilder();
    TALVXML_API virtual ~TALVXMLBuilder();

    // Lists `inputFolder`, reads its metadata files and writes `outputFolder`/TALVXML.xml.
    // The two int arguments are kept for the exported signature; they are neither read nor
    // written. Returns 0 when the document is complete at its path, or a negative status
    // (OXEStatus.h) when it is not: a folder string holds a NUL, the folder cannot be listed, a
    // metadata file cannot be read for a reason of the run (no file descriptor left, an I/O
    // error) or holds a line longer than 1 MiB, the digest fails, the counter would pass its
    // largest value, or the document cannot be written. The reason is then in
    // OXEGetLastErrorText(), and an earlier TALVXML.xml stays as it was. A metadata file that is
    // gone, unreadable for its permissions or no regular file is passed over. When the output
    // folder is the input folder, its TALVXML.xml and the run's temporary files are left out of
    // the listing, so that converting it again gives the same document. Neither folder string
    // is changed.
    TALVXML_API long convertIntoTALVXML(OXEUnicodeString& inputFolder,
                                        OXEUnicodeString& outputFolder, int&, int&);

    // Writes an element whose whole content is `text`: start tag, text, end tag. Returns the
    // status of closing the element.
    TALVXML_API long addElement(const OXEUnicodeString& name, const OXEUnicodeString& text,
                                OXEIXMLPPWriter_var& writer);

    // Turns a unique identifier into an external identifier in place: every "vq://" becomes
    // "Vostr_" ("vq://K7" gives "Vostr_K7").
    TALVXML_API static void formatID(OXEUnicodeString& id);

private:
    friend class TALVXMLBuilderTestAccess;
    friend class talvxml::detail::ConversionRun; // the run behind convertIntoTALVXML

    // Puts the upper-case hexadecimal SHA-256 digest of `input`'s bytes into `output`.
    // Returns 0; 1 for an empty input; the digest's negative status when it fails. Unless it
    // returns 0, `output` keeps its content.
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

    // Sets the fields of `metadata` that the metadata file at `path` names (and the bits of
    // those fields in `fieldsSet`). Returns 0, also for a file passed over, or a negative status
    // when the run must fail (see talvxml::ReadMetadataFile).
    long readMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata,
                          unsigned* fieldsSet = nullptr);
    // The root element, the InfoHeader and the opened ProductStructure. Returns 0, or the
    // negative status of the integrity key's digest, before anything is written.
    long writeHeader(OXEIXMLPPWriter_var& writer, const ExportMetadata& metadata, int productIndex);

    int idCounter;
};
