// addElement: the one way the document gets character content.
#include "OXEIXMLPPWriter.h"
#include "TALVXMLBuilder.h"

long TALVXMLBuilder::addElement(const OXEUnicodeString& name, const OXEUnicodeString& text,
                                OXEIXMLPPWriter_var& writer) {
    const OXEUnicodeString none;
    writer->StartElement(name, none, none);
    writer->WriteText(text);
    return writer->EndElement();
}
