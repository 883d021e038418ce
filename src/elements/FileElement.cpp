// handleFile: the File element that describes one structure file.
#include "ElementNames.h"
#include "FileExtension.h"
#include "TraceLog.h"

void TALVXMLBuilder::handleFile(OXEUnicodeString& /*uniqueId*/, OXEIXMLPPWriter_var& writer,
                                OXEUnicodeString& entryName) {
    using namespace talvxml::names;
    OXEUnicodeString fileId(kFileIdPrefix);
    buildID(fileId, idCounter);

    const std::optional<std::string_view> extension = talvxml::Extension(entryName);
    if (!extension) {
        TraceLog::Debug("ERROR no extension found in file %s", entryName.ConvertToChar());
        // The entry still takes its number, so that every later File keeps the identifier
        // that its FileRef names.
        ++idCounter;
        return;
    }
    const OXEUnicodeString format(extension->data(), extension->size());

    writer->StartElement(kFile, kNone, kNone);
    writer->AddAttribute(kId, fileId, kNone, kNone);
    addElement(kName, entryName, writer);
    addElement(kLocation, entryName, writer);
    addElement(kFormat, format, writer);
    writer->EndElement(); // File

    ++idCounter;
}
