// Reading one metadata file: lines of a quoted key, ";" and a value, into ExportMetadata.
#include "MetadataReader.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "ExportMetadata.h"
#include "InputFile.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXETime.h"
#include "PLMBasicFileUtilities.h"
#include "TALVXMLBuilder.h"

namespace {

// Reads a number the way the C library's atol does (leading white space, a sign, then digits
// up to the first other character; no digits give 0), kept to the signed 32-bit range.
std::int32_t ReadSeconds(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > std::int64_t{INT32_MAX} + 1) value = std::int64_t{INT32_MAX} + 1; // saturate
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// The rendered time of a timestamp field: its first eleven characters, quotes removed, read
// as seconds.
OXEUnicodeString TimestampText(const OXEUnicodeString& field) {
    OXEUnicodeString digits = field.SubString(0, 11);
    digits.ReplaceAll("\"", "");
    const OXETime time(static_cast<std::int64_t>(ReadSeconds(digits.ConvertToChar())));
    return time.ConvertToString("%Y-%m-%dT%H:%M:%S.0Z", 0);
}

// Feeds the lines of an open file to `onLine`, each without its line feed and without a
// carriage return before it; a last line without a line feed counts. A UTF-8 byte order mark
// at the very start is not part of the first line. Stops quietly at a read error.
template <typename OnLine>
void ForEachLine(InputFile& file, OnLine onLine) {
    std::string line;
    char block[64 * 1024];
    bool first = true;
    for (;;) {
        int error = 0;
        const std::int64_t got = file.Read(block, sizeof block, error);
        if (got <= 0) break; // end of file, or a read error: the rest is ignored
        std::string_view data(block, static_cast<std::size_t>(got));
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            if (lf == std::string_view::npos) {
                line.append(data);
                break;
            }
            line.append(data.substr(0, lf));
            data.remove_prefix(lf + 1);
            if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
            first = false;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            onLine(line);
            line.clear();
        }
    }
    if (!line.empty()) {
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        onLine(line);
    }
}

} // namespace

void talvxml::ReadMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata) {
    // Read only when it is a regular file: a FIFO or device put in its place after the listing
    // is never waited on.
    InputFile file;
    if (file.Open(path.ConvertToChar()) != 0) return;

    const OXEUnicodeString separator(";");
    const OXEUnicodeString nameKey("\"Name\"");
    const OXEUnicodeString uniqueIdKey("\"UniqueID\"");
    const OXEUnicodeString descriptionKey("\"Description\"");
    const OXEUnicodeString createdKey("\"CreatedTimestamp\"");
    const OXEUnicodeString modifiedKey("\"ModifiedTimestamp\"");
    const OXEUnicodeString quote("\"");
    const OXEUnicodeString nothing;

    ForEachLine(file, [&](const std::string& bytes) {
        const OXEUnicodeString line(bytes.data(), bytes.size());
        OXEListValOXEUnicodeString fields;
        PLMBasicFileUtilities::split(line, separator, fields);
        if (fields.Size() != 2) return;
        const OXEUnicodeString& key = fields[1];
        const OXEUnicodeString& value = fields[2];
        OXEUnicodeString* text = nullptr;
        if (key.Compare(nameKey) != 0) {
            text = &metadata.name;
        } else if (key.Compare(uniqueIdKey) != 0) {
            text = &metadata.uniqueId;
        } else if (key.Compare(descriptionKey) != 0) {
            text = &metadata.description;
        } else if (key.Compare(createdKey) != 0) {
            metadata.timeCreated = TimestampText(value);
        } else if (key.Compare(modifiedKey) != 0) {
            metadata.timeModified = TimestampText(value);
        }
        if (text != nullptr) {
            *text = value;
            text->ReplaceAll(quote, nothing);
        }
    });
}

void TALVXMLBuilder::readMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata) {
    talvxml::ReadMetadataFile(path, metadata);
}

long talvxml::ReadFolderMetadata(const OXEUnicodeString& folder, ExportMetadata& metadata) {
    OXEListValOXEUnicodeString entries;
    const long status = OXEListDirectory(folder, entries);
    if (status < 0) return status;
    const OXEUnicodeString metadataSuffix("csv");
    const OXEUnicodeString separator(kFolderSeparator);
    for (int i = 1; i <= entries.Size(); ++i) {
        const OXEUnicodeString& entry = entries[i];
        if (entry.SubString(entry.GetLengthInChar() - 3, 3).Compare(metadataSuffix) != 0) {
            ReadMetadataFile(folder + separator + entry, metadata);
        }
    }
    return status;
}
