// The writer's strings of the format's names and fixed texts, and the children that the product
// elements share.
#pragma once

#include <string_view>

#include "FormatNames.h"
#include "OXEIXMLPPWriter.h"
#include "TALVXMLBuilder.h"

namespace talvxml::names {
// The writer's form of a name or fixed text of the format.
inline OXEUnicodeString Text(std::string_view text) {
    return OXEUnicodeString(text.data(), text.size());
}
// Made once, so that writing an element builds no strings of its own.
inline const OXEUnicodeString kNone;
inline const OXEUnicodeString kProduct = Text(format::kProduct);
inline const OXEUnicodeString kRep3DAggr = Text(format::kRep3DAggr);
inline const OXEUnicodeString kFile = Text(format::kFile);
inline const OXEUnicodeString kId = Text(format::kId);
inline const OXEUnicodeString kIdElement = Text(format::kIdElement);
inline const OXEUnicodeString kUniqueId = Text(format::kUniqueId);
inline const OXEUnicodeString kExternal = Text(format::kExternal);
inline const OXEUnicodeString kName = Text(format::kName);
inline const OXEUnicodeString kDescription = Text(format::kDescription);
inline const OXEUnicodeString kMaturity = Text(format::kMaturity);
inline const OXEUnicodeString kLifecycle = Text(format::kLifecycle);
inline const OXEUnicodeString kTimeCreated = Text(format::kTimeCreated);
inline const OXEUnicodeString kTimeModified = Text(format::kTimeModified);
inline const OXEUnicodeString kSecurityLevel = Text(format::kSecurityLevel);
inline const OXEUnicodeString kOwned = Text(format::kOwned);
inline const OXEUnicodeString kFileRef = Text(format::kFileRef);
inline const OXEUnicodeString kLocation = Text(format::kLocation);
inline const OXEUnicodeString kFormat = Text(format::kFormat);
inline const OXEUnicodeString kReleased = Text(format::kReleased);
inline const OXEUnicodeString kLifecycleText = Text(format::kLifecycleText);
inline const OXEUnicodeString kSecurityLevelText = Text(format::kSecurityLevelText);
inline const OXEUnicodeString kIdPrefix = Text(format::kIdPrefix);
inline const OXEUnicodeString kFileIdPrefix = Text(format::kFileIdPrefix);
inline const OXEUnicodeString kRep3DSuffix = Text(format::kRep3DSuffix);
inline const OXEUnicodeString kPartNumberSeparator = Text(format::kPartNumberSeparator);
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
