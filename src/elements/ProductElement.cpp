// handleProduct: the assembly's Product element, the root of the product structure.
#include "ElementNames.h"

// Writes one Product element that holds its own file reference, where handlePart puts it in a
// separate Rep3DAggr. The external identifier is uniqueId passed through formatID, with no number
// added whatever fileCount is. Raising idCounter at the end gives the next element another n.
void TALVXMLBuilder::handleProduct(OXEUnicodeString& uniqueId, OXEUnicodeString& name,
                                   OXEUnicodeString& description, OXEUnicodeString& timeCreated,
                                   OXEUnicodeString& timeModified, OXEIXMLPPWriter_var& writer,
                                   int& fileCount) {
    using namespace talvxml::names;
    const int n = idCounter;
    OXEUnicodeString externalId(uniqueId);
    formatID(externalId);
    OXEUnicodeString productId(kIdPrefix);
    buildID(productId, n);
    OXEUnicodeString fileRef(kFileIdPrefix);
    // Offset as in handlePart: fileCount 3 and n 1 give 4.
    buildID(fileRef, fileCount + n);

    writer->StartElement(kProduct, kNone, kNone);
    writer->AddAttribute(kId, productId, kNone, kNone);
    talvxml::WriteProductChildren(*this, writer, externalId, name, description, timeCreated,
                                  timeModified);
    addElement(kFileRef, fileRef, writer);
    writer->EndElement(); // Product

    ++idCounter;
}
