// handleFile: the File element that describes one structure file.
#include "ElementNames.h"
#include "FileExtension.h"
#include "TraceLog.h"

void TALVXMLBuilder::handleFile(OXEUnicodeString& /*uniqueId*/, OXEIXMLPPWriter_var& writer,
                                OXEUnicodeString& entryName) {
    using namespace talvxml::names;
    OXEUnicodeString fileId(kFileIdPrefix);
    buildID(fileId, idCounter);

    const int r = talvxml::ExtensionDot(entryName);
    if (r < 0) {
        TraceLog::Debug("ERROR no extension found in file %s", entryName.ConvertToChar());
        // The entry still takes its number, so that every later File keeps the identifier
        // that its FileRef names.
        ++idCounter;
        return;
    }
    const OXEUnicodeString format = entryName.SubString(r + 1, entryName.GetLengthInChar() - r - 1);

    writer->StartElement(kFile, kNone, kNone);
    writer->AddAttribute(kId, fileId, kNone, kNone);
    addElement(kName, entryName, writer);
    addElement(kLocation, entryName, writer);
    addElement(kFormat, format, writer);
    writer->EndElement(); // File

    ++idCounter;
}
