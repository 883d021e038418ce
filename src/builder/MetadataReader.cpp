// Reading one metadata file: lines of a quoted key, ";" and a value, into ExportMetadata.
#include "MetadataReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "EntryKind.h"
#include "ExportMetadata.h"
#include "FailureReason.h"
#include "FormatNames.h"
#include "InputFile.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "OXETime.h"
#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"
#include "SystemError.h"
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
    return talvxml::TimeText(ReadSeconds(digits.ConvertToChar()));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads an open metadata file block by block, as the platform's faults allow, up to `size`
// bytes: the size the file had when it was opened, so that a file another process keeps
// appending to is read as it was then and the run ends. A size of 0 (what the kernel's own
// files, /proc's, report whatever they hold) reads to the end.
class BlockReader {
public:
    BlockReader(InputFile& file, std::uint64_t size, const talvxml::faults::MetadataFault& fault)
        : file_(file), size_(size == 0 ? UINT64_MAX : size), fault_(fault) {}
    // Bytes read into `block` (0 at the end of the file), or -1 with the reason in `error`.
    std::int64_t Read(char* block, std::size_t size, std::error_code& error) {
        if (fault_.readError != 0) {
            if (offset_ >= fault_.readBytes) {
                error = talvxml::sys::ErrnoError(fault_.readError);
                return -1;
            }
            size =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, fault_.readBytes - offset_));
        }
        if (offset_ >= size_) return 0;
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset_));
        std::int64_t got = file_.Read(block, size, error);
        if (got == 0 && fault_.grows) got = Appended(block, size);
        if (got > 0) offset_ += static_cast<std::uint64_t>(got);
        return got;
    }

private:
    // What another process has appended past the end, as the fault has it: lines, always more.
    static std::int64_t Appended(char* block, std::size_t size) {
        constexpr std::string_view kLine = "\"Description\";\"appended\"\n";
        for (std::size_t i = 0; i < size; ++i) block[i] = kLine[i % kLine.size()];
        return static_cast<std::int64_t>(size);
    }

    InputFile& file_;
    std::uint64_t size_;
    talvxml::faults::MetadataFault fault_;
    std::uint64_t offset_ = 0;
};

long LineTooLong(const OXEUnicodeString& path) {
    OXESetLastErrorText("metadata file '" + std::string(path.NarrowView()) +
                        "' has a line longer than " + std::to_string(talvxml::kMaxMetadataLine) +
                        " bytes, the most a metadata line may hold");
    return OXE_E_READ_METADATA;
}

// Feeds the lines of an open file to `onLine`, each without its line feed and without a
// carriage return directly before it; a last line without a line feed counts as it is (a
// carriage return at its end included). A UTF-8 byte order mark at the very start is not part
// of the first line. Returns 0 at the end of the file; OXE_E_READ_METADATA at a read error (the
// lines before it have been fed, the unfinished one is dropped) or at a line longer than
// kMaxMetadataLine bytes, which is never held whole.
template <typename OnLine>
long ForEachLine(BlockReader& reader, const OXEUnicodeString& path, OnLine onLine) {
    // A line may grow by what is not part of it: a byte order mark and a carriage return.
    constexpr std::size_t kMostHeld = talvxml::kMaxMetadataLine + kByteOrderMark.size() + 1;
    std::string line;
    // Off the stack: a host's thread may have little of it.
    constexpr std::size_t kBlock = std::size_t{64} * 1024;
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kBlock);
    bool first = true;
    const auto finish = [&](bool endsWithLineFeed) {
        if (first && line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
        first = false;
        if (endsWithLineFeed && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > talvxml::kMaxMetadataLine) return false;
        onLine(line);
        line.clear();
        return true;
    };
    for (;;) {
        std::error_code error;
        const std::int64_t got = reader.Read(block.get(), kBlock, error);
        if (got < 0) {
            // The rest of the file is ignored, the unfinished line with it; the run fails.
            return talvxml::OXEFailError(OXE_E_READ_METADATA, "cannot read metadata file",
                                         std::string(path.NarrowView()), error);
        }
        if (got == 0) break;
        std::string_view data(block.get(), static_cast<std::size_t>(got));
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            const std::string_view piece = data.substr(0, lf);
            if (line.size() + piece.size() > kMostHeld) return LineTooLong(path);
            line.append(piece);
            if (lf == std::string_view::npos) break;
            data.remove_prefix(lf + 1);
            if (!finish(true)) return LineTooLong(path);
        }
    }
    if (!line.empty() && !finish(false)) return LineTooLong(path);
    return OXE_OK;
}

} // namespace

long talvxml::ReadMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata,
                               unsigned* fieldsSet, std::error_code* passedOver) {
    if (passedOver != nullptr) passedOver->clear();
    const faults::MetadataFault fault = faults::MetadataFaultOf(path.NarrowView());
    // Read only when it is a regular file: a FIFO or device put in its place after the listing
    // is never waited on.
    InputFile file;
    std::error_code error;
    if (fault.openError != 0) error = sys::ErrnoError(fault.openError);
    const InputFile::Opened opened =
        error ? InputFile::Opened::kCannotOpen : file.Open(path.ConvertToChar(), error);
    switch (opened) {
    case InputFile::Opened::kRegularFile: break;
    case InputFile::Opened::kNotRegular: return OXE_OK;
    case InputFile::Opened::kCannotOpen:
        if (IsReasonOfTheFile(sys::ErrnoOf(error))) {
            if (passedOver != nullptr) *passedOver = error;
            return OXE_OK;
        }
        return OXEFailError(OXE_E_READ_METADATA, "cannot open metadata file",
                            std::string(path.NarrowView()), error);
    case InputFile::Opened::kCannotInspect:
        return OXEFailError(OXE_E_READ_METADATA, "cannot read metadata file",
                            std::string(path.NarrowView()), error);
    }

    // Made once: a folder may hold a metadata file for every part.
    static const OXEUnicodeString separator(";");
    static const OXEUnicodeString nameKey("\"Name\"");
    static const OXEUnicodeString uniqueIdKey("\"UniqueID\"");
    static const OXEUnicodeString descriptionKey("\"Description\"");
    static const OXEUnicodeString createdKey("\"CreatedTimestamp\"");
    static const OXEUnicodeString modifiedKey("\"ModifiedTimestamp\"");
    static const OXEUnicodeString quote("\"");
    static const OXEUnicodeString nothing;

    unsigned set = 0;
    BlockReader reader(file, file.Size(), fault);
    const long status = ForEachLine(reader, path, [&](const std::string& bytes) {
        const OXEUnicodeString line(bytes.data(), bytes.size());
        OXEListValOXEUnicodeString fields;
        PLMBasicFileUtilities::split(line, separator, fields);
        if (fields.Size() != 2) return;
        const OXEUnicodeString& key = fields[1];
        const OXEUnicodeString& value = fields[2];
        OXEUnicodeString* text = nullptr;
        if (key.Compare(nameKey) != 0) {
            text = &metadata.name;
            set |= kNameField;
        } else if (key.Compare(uniqueIdKey) != 0) {
            text = &metadata.uniqueId;
            set |= kUniqueIdField;
        } else if (key.Compare(descriptionKey) != 0) {
            text = &metadata.description;
            set |= kDescriptionField;
        } else if (key.Compare(createdKey) != 0) {
            metadata.timeCreated = TimestampText(value);
            set |= kTimeCreatedField;
        } else if (key.Compare(modifiedKey) != 0) {
            metadata.timeModified = TimestampText(value);
            set |= kTimeModifiedField;
        }
        if (text != nullptr) {
            *text = value;
            text->ReplaceAll(quote, nothing);
        }
    });
    if (fieldsSet != nullptr) *fieldsSet = set;
    return status;
}

bool talvxml::IsReasonOfTheFile(int errnum) {
    switch (errnum) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENXIO:
    case ENODEV:
    case EISDIR: return true;
    default: return false;
    }
}

bool talvxml::IsUnreadableByPermission(int errnum) {
    return errnum == EACCES || errnum == EPERM;
}

OXEUnicodeString talvxml::TimeText(std::int32_t seconds) {
    return OXETime(seconds).ConvertToString("%Y-%m-%dT%H:%M:%S.0Z", 0);
}

long TALVXMLBuilder::readMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata,
                                      unsigned* fieldsSet) {
    return talvxml::ReadMetadataFile(path, metadata, fieldsSet);
}

long talvxml::ReadFolderMetadata(const OXEUnicodeString& folder, ExportMetadata& metadata) {
    OXEListValOXEUnicodeString entries;
    const long status = OXEListDirectory(folder, entries);
    if (status < 0) return status;
    const OXEUnicodeString separator(kFolderSeparator);
    for (int i = 1; i <= entries.Size(); ++i) {
        const OXEUnicodeString& entry = entries[i];
        if (talvxml::ClassifyEntry(entry.View()) == talvxml::EntryKind::kMetadata) {
            const long read = ReadMetadataFile(folder + separator + entry, metadata);
            if (read < 0) return read;
        }
    }
    return status;
}
