// Reading one metadata file: lines of a quoted key, ";" and a value, into ExportMetadata.
#include "MetadataReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ExportMetadata.h"
#include "FormatNames.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "OXETime.h"
#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"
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

// True when a metadata file could not be opened for a reason of the file itself: it is gone, its
// permissions forbid reading it, it is a link loop or no file one can read. Such a file is passed
// over as if it were not there. Any other reason (no file descriptor or memory left, an I/O
// error, a name too long) belongs to the run, which then fails.
bool IsReasonOfTheFile(int err) {
    switch (err) {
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

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads an open metadata file block by block, as the platform's faults allow, up to `size`
// bytes: the size the file had when it was opened, so that a file another process keeps
// appending to is read as it was then and the run ends. A size of 0 (what the kernel's own
// files, /proc's, report whatever they hold) reads to the end.
class BlockReader {
public:
    BlockReader(int fd, std::uint64_t size, const talvxml::faults::MetadataFault& fault)
        : fd_(fd), size_(size == 0 ? UINT64_MAX : size), fault_(fault) {}
    // Bytes read into `block` (0 at the end of the file), or -1 with errno set.
    ssize_t Read(char* block, std::size_t size) {
        if (fault_.readError != 0) {
            if (offset_ >= fault_.readBytes) {
                errno = fault_.readError;
                return -1;
            }
            size =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, fault_.readBytes - offset_));
        }
        if (offset_ >= size_) return 0;
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset_));
        ssize_t got;
        do {
            got = read(fd_, block, size);
        } while (got < 0 && errno == EINTR);
        if (got == 0 && fault_.grows) got = Appended(block, size);
        if (got > 0) offset_ += static_cast<std::uint64_t>(got);
        return got;
    }

private:
    // What another process has appended past the end, as the fault has it: lines, always more.
    static ssize_t Appended(char* block, std::size_t size) {
        constexpr std::string_view kLine = "\"Description\";\"appended\"\n";
        for (std::size_t i = 0; i < size; ++i) block[i] = kLine[i % kLine.size()];
        return static_cast<ssize_t>(size);
    }

    int fd_;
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
        const ssize_t got = reader.Read(block.get(), kBlock);
        if (got < 0) {
            // The rest of the file is ignored, the unfinished line with it; the run fails.
            return OXEFail(OXE_E_READ_METADATA, "cannot read metadata file",
                           std::string(path.NarrowView()), errno);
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
                               unsigned* fieldsSet) {
    const faults::MetadataFault fault = faults::MetadataFaultOf(path.NarrowView());
    // Opened without blocking and read only when it is a regular file: a FIFO or device put in
    // its place after the listing is never waited on.
    int fd = -1;
    if (fault.openError != 0) {
        errno = fault.openError;
    } else {
        do {
            fd = open(path.ConvertToChar(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        if (IsReasonOfTheFile(errno)) return OXE_OK;
        return OXEFail(OXE_E_READ_METADATA, "cannot open metadata file",
                       std::string(path.NarrowView()), errno);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int err = errno;
        close(fd);
        return OXEFail(OXE_E_READ_METADATA, "cannot read metadata file",
                       std::string(path.NarrowView()), err);
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return OXE_OK;
    }

    const OXEUnicodeString separator(";");
    const OXEUnicodeString nameKey("\"Name\"");
    const OXEUnicodeString uniqueIdKey("\"UniqueID\"");
    const OXEUnicodeString descriptionKey("\"Description\"");
    const OXEUnicodeString createdKey("\"CreatedTimestamp\"");
    const OXEUnicodeString modifiedKey("\"ModifiedTimestamp\"");
    const OXEUnicodeString quote("\"");
    const OXEUnicodeString nothing;

    unsigned set = 0;
    BlockReader reader(fd, static_cast<std::uint64_t>(info.st_size), fault);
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
    close(fd);
    if (fieldsSet != nullptr) *fieldsSet = set;
    return status;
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
    const OXEUnicodeString metadataSuffix(talvxml::format::kMetadataSuffix.data(),
                                          talvxml::format::kMetadataSuffix.size());
    const OXEUnicodeString separator(kFolderSeparator);
    for (int i = 1; i <= entries.Size(); ++i) {
        const OXEUnicodeString& entry = entries[i];
        if (entry.SubString(entry.GetLengthInChar() - 3, 3).Compare(metadataSuffix) != 0) {
            const long read = ReadMetadataFile(folder + separator + entry, metadata);
            if (read < 0) return read;
        }
    }
    return status;
}
