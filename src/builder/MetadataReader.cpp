// Reading one metadata file: lines of a quoted key, ";" and a value, into ExportMetadata.
#include "MetadataReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "EntryKind.h"
#include "ExportMetadata.h"
#include "FailureReason.h"
#include "InputFile.h"
#include "OXEListDirectory.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "OXETime.h"
#include "PlatformFaults.h"
#include "StringStorage.h"
#include "SystemError.h"
#include "TALVXMLBuilder.h"

namespace {

// The seconds of a timestamp field: its first eleven characters, quotes removed, read the way
// the C library's atol reads a number (leading white space, a sign, then digits up to the first
// other character; no digits give 0), kept to the signed 32-bit range. Only ASCII can be part of
// a number, and the characters before the first other byte are one byte each, so the eleven are
// taken as bytes up to the first byte that is not ASCII (where the number would end anyway) or a
// NUL (where the text it would be read from ends). Eleven digits at most: no overflow on the way.
std::int32_t SecondsOf(std::string_view field) {
    constexpr std::size_t kCharacters = 11;
    const std::size_t n = field.size() < kCharacters ? field.size() : kCharacters;
    enum { kBlanks, kDigits } state = kBlanks;
    bool negative = false;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = field[i];
        if (c == '"') continue;
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            state = kDigits;
        } else if (state == kBlanks && (c == ' ' || (c >= '\t' && c <= '\r'))) {
            // leading white space
        } else if (state == kBlanks && (c == '+' || c == '-')) {
            negative = c == '-';
            state = kDigits; // digits must follow at once
        } else {
            break; // the end of the number, a NUL and a byte that is not ASCII among them
        }
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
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
        if (fault_.readChunk != 0) size = std::min(size, fault_.readChunk);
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

long LineTooLong(const talvxml::MetadataReader::FilePath& path) {
    OXESetLastErrorText("metadata file '" + path.Text() + "' has a line longer than " +
                        std::to_string(talvxml::kMaxMetadataLine) +
                        " bytes, the most a metadata line may hold");
    return OXE_E_READ_METADATA;
}

// Bytes one read asks for: a metadata file of a few lines is read whole by one.
constexpr std::size_t kBlock = std::size_t{64} * 1024;

// Feeds the lines of an open file to `onLine`, each without its line feed and without a
// carriage return directly before it; a last line without a line feed counts as it is (a
// carriage return at its end included). A UTF-8 byte order mark at the very start is not part
// of the first line. A line is handed over where it lies in `block`; only one that a block ends
// inside is put together in `carried`. Returns 0 at the end of the file; OXE_E_READ_METADATA at
// a read error (the lines before it have been fed, the unfinished one is dropped) or at a line
// longer than kMaxMetadataLine bytes, which is never held whole.
template <typename OnLine>
long ForEachLine(BlockReader& reader, char* block, std::string& carried,
                 const talvxml::MetadataReader::FilePath& path, OnLine onLine) {
    // A line may grow by what is not part of it: a byte order mark and a carriage return.
    constexpr std::size_t kMostHeld = talvxml::kMaxMetadataLine + kByteOrderMark.size() + 1;
    carried.clear();
    bool first = true;
    const auto finish = [&](std::string_view line, bool endsWithLineFeed) {
        if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        first = false;
        if (endsWithLineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > talvxml::kMaxMetadataLine) return false;
        onLine(line);
        return true;
    };
    for (;;) {
        std::error_code error;
        const std::int64_t got = reader.Read(block, kBlock, error);
        if (got < 0) {
            // The rest of the file is ignored, the unfinished line with it; the run fails.
            return talvxml::OXEFailError(OXE_E_READ_METADATA, "cannot read metadata file",
                                         path.Text(), error);
        }
        if (got == 0) break;
        const char* at = block;
        const char* const end = block + got;
        while (at < end) {
            const auto* lf =
                static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
            const std::size_t size = static_cast<std::size_t>((lf != nullptr ? lf : end) - at);
            if (carried.size() + size > kMostHeld) return LineTooLong(path);
            if (lf == nullptr) {
                carried.append(at, size); // the block ends inside the line
                break;
            }
            bool taken;
            if (carried.empty()) {
                taken = finish(std::string_view(at, size), true);
            } else {
                carried.append(at, size);
                taken = finish(carried, true);
                carried.clear();
            }
            if (!taken) return LineTooLong(path);
            at = lf + 1;
        }
    }
    if (!carried.empty() && !finish(carried, false)) return LineTooLong(path);
    return OXE_OK;
}

// The field a line's key field names (its MetadataField bit is 1 << field), or kNoField.
constexpr int kNoField = -1;
constexpr int kTextFields = 3; // name, UniqueID, description; then the two timestamps
// A timestamp's value is read from its first eleven characters.
constexpr std::size_t kTimestampCharacters = 11;

// The field that the key field `key` stands for, double quotes included. The five keys differ
// in length, so one comparison decides.
int FieldOf(std::string_view key) {
    const auto is = [key](std::string_view name, int field) {
        return key == name ? field : kNoField;
    };
    switch (key.size()) {
    case 6: return is("\"Name\"", 0);
    case 10: return is("\"UniqueID\"", 1);
    case 13: return is("\"Description\"", 2);
    case 18: return is("\"CreatedTimestamp\"", 3);
    case 19: return is("\"ModifiedTimestamp\"", 4);
    default: return kNoField;
    }
}
static_assert(talvxml::kNameField == 1u << 0 && talvxml::kUniqueIdField == 1u << 1 &&
              talvxml::kDescriptionField == 1u << 2 && talvxml::kTimeCreatedField == 1u << 3 &&
              talvxml::kTimeModifiedField == 1u << 4);

// True when `text` is ASCII: eight bytes at a time, the rest one by one.
bool IsAscii(std::string_view text) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// `text` with every double quote removed, into `out`. The bytes are read as the platform string
// reads the whole line: as UTF-8 when they are UTF-8, else as Windows-1252. The line's key is
// ASCII, so the value alone decides which; it is looked at before the quotes go, as removing one
// may join the bytes around it into a character that the line does not hold.
void WithoutQuotes(std::string_view text, std::string& out) {
    const bool utf8 = IsAscii(text) || talvxml::IsValidUtf8(text);
    out.clear();
    std::size_t from = 0;
    for (std::size_t quote = text.find('"'); from < text.size(); quote = text.find('"', from)) {
        const std::string_view piece = text.substr(from, quote - from);
        if (utf8) {
            out.append(piece);
        } else {
            talvxml::AppendWindows1252AsUtf8(piece, out);
        }
        if (quote == std::string_view::npos) break;
        from = quote + 1;
    }
}

} // namespace

talvxml::MetadataReader::MetadataReader(ExportMetadata& metadata) : metadata_(metadata) {}

talvxml::MetadataReader::~MetadataReader() = default;

void talvxml::MetadataReader::TakeLine(std::string_view line, unsigned& fieldsSet) {
    const std::size_t separator = line.find(';');
    if (separator == std::string_view::npos) return;
    // The key first: a line whose key is none of the five is skipped whatever else it holds.
    const int field = FieldOf(line.substr(0, separator));
    if (field == kNoField) return;
    // Exactly two fields: no other ";".
    const std::string_view value = line.substr(separator + 1);
    if (value.find(';') != std::string_view::npos) return;
    fieldsSet |= 1u << field;
    Pending& pending = pending_[static_cast<std::size_t>(field)];
    pending.set = true;
    if (field < kTextFields) {
        WithoutQuotes(value, pending.value);
    } else {
        pending.value.assign(value.substr(0, kTimestampCharacters));
    }
}

void talvxml::MetadataReader::Finish() {
    OXEUnicodeString* const texts[kTextFields] = {&metadata_.name, &metadata_.uniqueId,
                                                  &metadata_.description};
    OXEUnicodeString* const times[] = {&metadata_.timeCreated, &metadata_.timeModified};
    for (std::size_t field = 0; field < pending_.size(); ++field) {
        Pending& pending = pending_[field];
        if (!pending.set) continue;
        if (field < kTextFields) {
            detail::AssignUtf8(*texts[field], pending.value);
        } else {
            *times[field - kTextFields] = TimeText(SecondsOf(pending.value));
        }
        pending.set = false;
    }
}

long talvxml::MetadataReader::ReadEntry(const InputFolder& folder,
                                        const OXEUnicodeString& folderPath,
                                        const OXEUnicodeString& entry, unsigned* fieldsSet,
                                        std::error_code* passedOver) {
    const FilePath path{folderPath.NarrowView(), entry.NarrowView(), true};
    const faults::MetadataFault fault = faults::MetadataFaultsSet()
                                            ? faults::MetadataFaultOf(path.Text())
                                            : faults::MetadataFault{};
    InputFile file;
    std::error_code error;
    if (fault.openError != 0) error = sys::ErrnoError(fault.openError);
    const InputFile::Opened opened = error ? InputFile::Opened::kCannotOpen
                                           : folder.OpenEntry(file, entry.ConvertToChar(), error);
    return ReadOpened(file, opened, error, path, fault, fieldsSet, passedOver);
}

long talvxml::MetadataReader::ReadPath(const OXEUnicodeString& path, unsigned* fieldsSet,
                                       std::error_code* passedOver) {
    const faults::MetadataFault fault = faults::MetadataFaultOf(path.NarrowView());
    InputFile file;
    std::error_code error;
    if (fault.openError != 0) error = sys::ErrnoError(fault.openError);
    const InputFile::Opened opened =
        error ? InputFile::Opened::kCannotOpen : file.Open(path.ConvertToChar(), error);
    return ReadOpened(file, opened, error, FilePath{path.NarrowView(), {}, false}, fault, fieldsSet,
                      passedOver);
}

long talvxml::MetadataReader::ReadOpened(InputFile& file, InputFile::Opened opened,
                                         const std::error_code& error, const FilePath& path,
                                         const faults::MetadataFault& fault, unsigned* fieldsSet,
                                         std::error_code* passedOver) {
    if (passedOver != nullptr) passedOver->clear();
    if (fieldsSet != nullptr) *fieldsSet = 0;
    // Read only when it is a regular file: a FIFO or device put in its place after the listing
    // is never waited on.
    switch (opened) {
    case InputFile::Opened::kRegularFile: break;
    case InputFile::Opened::kNotRegular: return OXE_OK;
    case InputFile::Opened::kCannotOpen:
        if (IsReasonOfTheFile(sys::ErrnoOf(error))) {
            if (passedOver != nullptr) *passedOver = error;
            return OXE_OK;
        }
        return OXEFailError(OXE_E_READ_METADATA, "cannot open metadata file", path.Text(), error);
    case InputFile::Opened::kCannotInspect:
        return OXEFailError(OXE_E_READ_METADATA, "cannot read metadata file", path.Text(), error);
    }
    if (!block_) block_ = std::make_unique_for_overwrite<char[]>(kBlock); // off a host's stack
    unsigned set = 0;
    BlockReader reader(file, file.Size(), fault);
    const long status = ForEachLine(reader, block_.get(), carried_, path,
                                    [&](std::string_view line) { TakeLine(line, set); });
    if (fieldsSet != nullptr) *fieldsSet = set;
    return status;
}

long talvxml::ReadMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata,
                               unsigned* fieldsSet, std::error_code* passedOver) {
    MetadataReader reader(metadata);
    const long status = reader.ReadPath(path, fieldsSet, passedOver);
    reader.Finish();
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
    InputFolder listed;
    OXEListValOXEUnicodeString entries;
    OXEListValOXEUnicodeString* const lists[] = {&entries};
    // The listed bytes of a name end in "csv" exactly when its text does: the ending is ASCII,
    // which every reading of the bytes keeps as it is.
    const auto metadataOnly = [](std::string_view name) {
        return ClassifyEntry(name) == EntryKind::kMetadata ? 0 : -1;
    };
    const long status = listed.List(folder, metadataOnly, lists);
    if (status < 0) return status;
    MetadataReader reader(metadata);
    long result = status;
    for (int i = 1; i <= entries.Size() && result >= 0; ++i) {
        result = reader.ReadEntry(listed, folder, entries[i], nullptr, nullptr);
    }
    reader.Finish();
    return result;
}
