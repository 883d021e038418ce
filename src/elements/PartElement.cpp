// handlePart: a part's Product element and, beside it, its 3D representation Rep3DAggr.
#include "ElementNames.h"

// Writes two sibling elements for one part: Product, then Rep3DAggr, whose kOwned child repeats
// the Product's id and so ties the two together. Both ids, the file reference and any number in
// the external identifier are built from n, read from idCounter once at the start. The counter
// goes up only after both elements are closed, one step per part.
void TALVXMLBuilder::handlePart(OXEUnicodeString& uniqueId, OXEUnicodeString& partName,
                                OXEUnicodeString& description, OXEUnicodeString& timeCreated,
                                OXEUnicodeString& timeModified, OXEIXMLPPWriter_var& writer,
                                int& fileCount) {
    using namespace talvxml::names;
    const int n = idCounter;
    OXEUnicodeString productId(kIdPrefix);
    buildID(productId, n);
    OXEUnicodeString fileRef(kFileIdPrefix);
    // File numbers run fileCount ahead of element numbers: with fileCount 3 and n 2 the reference
    // is built from 5.
    buildID(fileRef, fileCount + n);
    // A component of one file keeps its unique identifier; otherwise parts are told apart by n.
    OXEUnicodeString externalId(uniqueId);
    if (fileCount != 1) {
        externalId.Append(kPartNumberSeparator);
        buildID(externalId, n);
    }
    formatID(externalId);

    writer->StartElement(kProduct, kNone, kNone);
    writer->AddAttribute(kId, productId, kNone, kNone);
    talvxml::WriteProductChildren(*this, writer, externalId, partName, description, timeCreated,
                                  timeModified);
    writer->EndElement(); // Product

    const OXEUnicodeString representationId = productId + kRep3DSuffix;
    // Must follow the writing of Product, which carries the identifier without this suffix.
    // formatID has already run, so it never sees the suffix.
    externalId.Append(kRep3DSuffix);

    writer->StartElement(kRep3DAggr, kNone, kNone);
    writer->AddAttribute(kId, representationId, kNone, kNone);
    talvxml::WriteProductChildren(*this, writer, externalId, partName, description, timeCreated,
                                  timeModified);
    addElement(kOwned, productId, writer);
    addElement(kFileRef, fileRef, writer);
    writer->EndElement(); // Rep3DAggr

    ++idCounter;
}
