// The names and fixed texts of the TALVXML format: one definition for the writer and the checker.
#pragma once

#include <talvxml/Conversion.h>

#include <cstddef>
#include <string_view>

namespace talvxml::format {

// What a folder entry is, by the last three characters of its name: the assembly, a metadata
// file, a note; any other name is a part.
inline constexpr std::string_view kAssemblySuffix = "uct";
inline constexpr std::string_view kMetadataSuffix = "csv";
inline constexpr std::string_view kNoteSuffix = "txt";
// The most bytes a folder entry's name holds: the file systems' limit (NAME_MAX).
inline constexpr std::size_t kNameBytesLimit = 255;
// A part's Product is named by its file name without this many last characters.
inline constexpr int kPartNameCut = 8;

// The document's file name in its output folder (a host's name for it is talvxml::kDocumentName).
inline constexpr std::string_view kDocumentName = talvxml::kDocumentName;
// The XML declaration that every document begins with.
inline constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Elements.
inline constexpr std::string_view kRoot = "TALVXML";
inline constexpr std::string_view kInfoHeader = "InfoHeader";
inline constexpr std::string_view kInfo = "Info";
inline constexpr std::string_view kProductStructure = "ProductStructure";
inline constexpr std::string_view kProduct = "Product";
inline constexpr std::string_view kRep3DAggr = "Rep3DAggr";
inline constexpr std::string_view kFile = "File";
inline constexpr std::string_view kIdElement = "ID";
inline constexpr std::string_view kUniqueId = "UniqueID";
inline constexpr std::string_view kName = "Name";
inline constexpr std::string_view kDescription = "Description";
inline constexpr std::string_view kMaturity = "Maturity";
inline constexpr std::string_view kLifecycle = "Lifecycle";
inline constexpr std::string_view kTimeCreated = "TimeCreated";
inline constexpr std::string_view kTimeModified = "TimeModified";
inline constexpr std::string_view kSecurityLevel = "SecurityLevel";
inline constexpr std::string_view kOwned = "Owned";
inline constexpr std::string_view kFileRef = "FileRef";
inline constexpr std::string_view kLocation = "Location";
inline constexpr std::string_view kFormat = "Format";

// Attributes.
inline constexpr std::string_view kId = "id";
inline constexpr std::string_view kExternal = "External";
inline constexpr std::string_view kRootRefs = "rootRefs";
inline constexpr std::string_view kInfoNameAttribute = "name";
inline constexpr std::string_view kInfoValueAttribute = "value";
inline constexpr std::string_view kSchemaVersionAttribute = "schemaVersion";
inline constexpr std::string_view kXmlnsAttribute = "xmlns";
inline constexpr std::string_view kXsiPrefix = "xsi";
inline constexpr std::string_view kXmlnsXsiAttribute = "xmlns:xsi";
inline constexpr std::string_view kSchemaLocationName = "schemaLocation";
inline constexpr std::string_view kSchemaLocationAttribute = "xsi:schemaLocation";

// The root's fixed values: the schema version, the namespace of XML Schema instance attributes,
// and the schema's file name that follows the namespace name in xsi:schemaLocation.
inline constexpr std::string_view kSchemaVersion = "2";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kSchemaFile = "TALVXML.xsd";

// The header's Info entries, in the order written.
inline constexpr std::string_view kTimeCreatedInfo = "TimeCreated";
inline constexpr std::string_view kProviderNameInfo = "ProviderName";
inline constexpr std::string_view kSourceObjectRefInfo = "SourceObjectRef";
inline constexpr std::string_view kIntegrityKeyInfo = "IntegrityKey";
inline constexpr std::string_view kInfoOrder[] = {kTimeCreatedInfo, kProviderNameInfo,
                                                  kSourceObjectRefInfo, kIntegrityKeyInfo};

// The provider's name: the ProviderName value, and a part of the integrity key's input.
inline constexpr std::string_view kProvider = "Vostrel";

// The fixed texts of every Product and Rep3DAggr.
inline constexpr std::string_view kReleased = "RELEASED";
inline constexpr std::string_view kLifecycleText = "RUNO_SMB_Definition";
inline constexpr std::string_view kSecurityLevelText = "0";

// Identifiers: "ID_" + n, "ID_" + n + "_Rep3D", "ID_File_" + n; a part's external identifier is
// the unique identifier, "_" and n.
inline constexpr std::string_view kIdPrefix = "ID_";
inline constexpr std::string_view kFileIdPrefix = "ID_File_";
inline constexpr std::string_view kRep3DSuffix = "_Rep3D";
inline constexpr std::string_view kPartNumberSeparator = "_";
// External identifiers: every "vq://" of the unique identifier becomes "Vostr_".
inline constexpr std::string_view kUniqueIdScheme = "vq://";
inline constexpr std::string_view kExternalIdPrefix = "Vostr_";

} // namespace talvxml::format
