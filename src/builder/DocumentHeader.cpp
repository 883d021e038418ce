// The document's header: the root element, the InfoHeader with its integrity key, ProductStructure.
#include "BuildSettings.h"
#include "ExportMetadata.h"
#include "OXEIXMLPPWriter.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"

long TALVXMLBuilder::writeHeader(OXEIXMLPPWriter_var& writer, const ExportMetadata& metadata,
                                 int productIndex) {
    // The root reference names the Product that this run writes for the assembly: the run's
    // first element takes the counter's value now, and one number goes to each list entry.
    OXEUnicodeString rootRef("ID_");
    buildID(rootRef, productIndex == -1 ? idCounter : idCounter + productIndex - 1);

    const OXEUnicodeString input = metadata.timeCreated + "Vostrel" +
                                   talvxml::settings::kIntegrityConstant + metadata.uniqueId;
    OXEUnicodeString integrityKey;
    const long digest = ComputeIDfromString(input, integrityKey);
    if (digest < 0) return digest; // no key is better than a wrong one: nothing is written
    integrityKey.ToLower();

    const OXEUnicodeString none;
    const OXEUnicodeString namespaceName(talvxml::settings::kNamespace);
    writer->StartElement("TALVXML", none, none);
    writer->AddAttribute("schemaVersion", "2", none, none);
    writer->AddAttribute("xmlns", namespaceName, none, none);
    writer->AddAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance", none, none);
    writer->AddAttribute("xsi:schemaLocation", namespaceName + " TALVXML.xsd", none, none);

    writer->StartElement("InfoHeader", none, none);
    const OXEUnicodeString provider("Vostrel");
    const struct {
        const char* name;
        const OXEUnicodeString& value;
    } entries[] = {{"TimeCreated", metadata.timeCreated},
                   {"ProviderName", provider},
                   {"SourceObjectRef", rootRef},
                   {"IntegrityKey", integrityKey}};
    for (const auto& entry : entries) {
        writer->StartElement("Info", none, none);
        writer->AddAttribute("name", entry.name, none, none);
        writer->AddAttribute("value", entry.value, none, none);
        writer->EndElement();
    }
    writer->EndElement(); // InfoHeader

    writer->StartElement("ProductStructure", none, none);
    writer->AddAttribute("rootRefs", rootRef, none, none);
    return OXE_OK;
}
