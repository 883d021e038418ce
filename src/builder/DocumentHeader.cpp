// The document's header: the root element, the InfoHeader with its integrity key, ProductStructure.
#include "BuildSettings.h"
#include "ElementNames.h"
#include "ExportMetadata.h"
#include "IntegrityKey.h"
#include "OXEIXMLPPWriter.h"
#include "OXEStatus.h"
#include "TALVXMLBuilder.h"

long TALVXMLBuilder::writeHeader(OXEIXMLPPWriter_var& writer, const ExportMetadata& metadata,
                                 int productIndex) {
    using talvxml::names::Text;
    namespace format = talvxml::format;
    // The root reference names the Product that this run writes for the assembly: the run's
    // first element takes the counter's value now, and one number goes to each list entry.
    OXEUnicodeString rootRef = Text(format::kIdPrefix);
    buildID(rootRef, productIndex == -1 ? idCounter : idCounter + productIndex - 1);

    OXEUnicodeString integrityKey;
    // No key is better than a wrong one: a failed digest writes nothing.
    const long digest =
        talvxml::ComputeIntegrityKey(metadata.timeCreated, metadata.uniqueId, integrityKey);
    if (digest < 0) return digest;

    const OXEUnicodeString none;
    const OXEUnicodeString namespaceName(talvxml::settings::kNamespace);
    writer->StartElement(Text(format::kRoot), none, none);
    writer->AddAttribute(Text(format::kSchemaVersionAttribute), Text(format::kSchemaVersion), none,
                         none);
    writer->AddAttribute(Text(format::kXmlnsAttribute), namespaceName, none, none);
    writer->AddAttribute(Text(format::kXmlnsXsiAttribute), Text(format::kXsiNamespace), none, none);
    writer->AddAttribute(Text(format::kSchemaLocationAttribute),
                         namespaceName + " " + Text(format::kSchemaFile), none, none);

    writer->StartElement(Text(format::kInfoHeader), none, none);
    const OXEUnicodeString provider = Text(format::kProvider);
    const struct {
        std::string_view name;
        const OXEUnicodeString& value;
    } entries[] = {{format::kTimeCreatedInfo, metadata.timeCreated},
                   {format::kProviderNameInfo, provider},
                   {format::kSourceObjectRefInfo, rootRef},
                   {format::kIntegrityKeyInfo, integrityKey}};
    for (const auto& entry : entries) {
        writer->StartElement(Text(format::kInfo), none, none);
        writer->AddAttribute(Text(format::kInfoNameAttribute), Text(entry.name), none, none);
        writer->AddAttribute(Text(format::kInfoValueAttribute), entry.value, none, none);
        writer->EndElement();
    }
    writer->EndElement(); // InfoHeader

    writer->StartElement(Text(format::kProductStructure), none, none);
    writer->AddAttribute(Text(format::kRootRefs), rootRef, none, none);
    return OXE_OK;
}
