// The element names and fixed texts of the product elements, and the children they share.
#pragma once

#include "OXEIXMLPPWriter.h"
#include "TALVXMLBuilder.h"

namespace talvxml::names {
// Made once, so that writing an element builds no strings of its own.
inline const OXEUnicodeString kNone;
inline const OXEUnicodeString kProduct("Product");
inline const OXEUnicodeString kRep3DAggr("Rep3DAggr");
inline const OXEUnicodeString kFile("File");
inline const OXEUnicodeString kId("id");
inline const OXEUnicodeString kIdElement("ID");
inline const OXEUnicodeString kUniqueId("UniqueID");
inline const OXEUnicodeString kExternal("External");
inline const OXEUnicodeString kName("Name");
inline const OXEUnicodeString kDescription("Description");
inline const OXEUnicodeString kMaturity("Maturity");
inline const OXEUnicodeString kLifecycle("Lifecycle");
inline const OXEUnicodeString kTimeCreated("TimeCreated");
inline const OXEUnicodeString kTimeModified("TimeModified");
inline const OXEUnicodeString kSecurityLevel("SecurityLevel");
inline const OXEUnicodeString kOwned("Owned");
inline const OXEUnicodeString kFileRef("FileRef");
inline const OXEUnicodeString kLocation("Location");
inline const OXEUnicodeString kFormat("Format");
inline const OXEUnicodeString kReleased("RELEASED");
inline const OXEUnicodeString kLifecycleText("RUNO_SMB_Definition");
inline const OXEUnicodeString kSecurityLevelText("0");
inline const OXEUnicodeString kIdPrefix("ID_");
inline const OXEUnicodeString kFileIdPrefix("ID_File_");
inline const OXEUnicodeString kRep3DSuffix("_Rep3D");
} // namespace talvxml::names

namespace talvxml {
// The children from ID to SecurityLevel that the assembly's Product, a part's Product and a
// Rep3DAggr all carry, in their order.
inline void WriteProductChildren(TALVXMLBuilder& builder, OXEIXMLPPWriter_var& writer,
                                 const OXEUnicodeString& externalId, const OXEUnicodeString& name,
                                 const OXEUnicodeString& description,
                                 const OXEUnicodeString& timeCreated,
                                 const OXEUnicodeString& timeModified) {
    using namespace names;
    builder.addElement(kIdElement, externalId, writer);
    writer->StartElement(kUniqueId, kNone, kNone);
    writer->AddAttribute(kExternal, externalId, kNone, kNone);
    writer->EndElement();
    builder.addElement(kName, name, writer);
    builder.addElement(kDescription, description, writer);
    builder.addElement(kMaturity, kReleased, writer);
    builder.addElement(kLifecycle, kLifecycleText, writer);
    builder.addElement(kTimeCreated, timeCreated, writer);
    builder.addElement(kTimeModified, timeModified, writer);
    builder.addElement(kSecurityLevel, kSecurityLevelText, writer);
}
} // namespace talvxml
