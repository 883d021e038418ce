// Reading a component's metadata files: for a conversion run, and for checking its document.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "ExportMetadata.h"
#include "InputFile.h"
#include "OXEListDirectory.h"
#include "OXEUnicodeString.h"
#include "PlatformFaults.h"

namespace talvxml {

// What joins a folder and an entry name in the paths the run opens and writes.
#ifdef _WIN32
inline constexpr const char* kFolderSeparator = "\\";
#else
inline constexpr const char* kFolderSeparator = "/";
#endif

// The most bytes one line of a metadata file may hold (its line feed, the carriage return
// before it and a byte order mark not counted): 1 MiB. A longer line fails the run, so that a
// run's memory never grows with what a metadata file holds.
inline constexpr std::size_t kMaxMetadataLine = std::size_t{1} << 20;

// A timestamp of the metadata (seconds since 1970, read into 32 bits) as the document carries
// it: "2024-06-10T06:13:20.0Z".
OXEUnicodeString TimeText(std::int32_t seconds);

// The fields of ExportMetadata, as bits of what a metadata file set.
enum MetadataField : unsigned {
    kNameField = 1u << 0,
    kUniqueIdField = 1u << 1,
    kDescriptionField = 1u << 2,
    kTimeCreatedField = 1u << 3,
    kTimeModifiedField = 1u << 4,
};

// Reads a run's metadata files, one after the other, into its ExportMetadata: each file in one
// pass over its bytes, a line taken where it lies in the block read (copied only when a block
// ends inside it). Of each key only the value of its last line so far is kept (a text without
// its quotes, a timestamp's first eleven characters), each in room of its own that the next
// value reuses, and Finish puts them into the record: only the timestamps that win over all the
// files are read and rendered.
//
//     MetadataReader reader(metadata);
//     for (each metadata entry in list order) reader.ReadEntry(folder, folderPath, entry, ...);
//     reader.Finish(); // metadata.timeCreated and timeModified now hold the rendered times
class MetadataReader {
public:
    explicit MetadataReader(ExportMetadata& metadata);
    ~MetadataReader();
    MetadataReader(const MetadataReader&) = delete;
    MetadataReader& operator=(const MetadataReader&) = delete;

    // Reads the listed entry `entry` of `folder` (whose path, `folderPath`, names the file in a
    // reason), as ReadMetadataFile reads the file at the joined path.
    long ReadEntry(const InputFolder& folder, const OXEUnicodeString& folderPath,
                   const OXEUnicodeString& entry, unsigned* fieldsSet, std::error_code* passedOver);
    // Reads the metadata file at `path`, as ReadMetadataFile does.
    long ReadPath(const OXEUnicodeString& path, unsigned* fieldsSet, std::error_code* passedOver);
    // Renders the timestamps that the files read so far gave into the record's times; a time no
    // line gave stays as it was.
    void Finish();

    // A file's path as a reason names it: the whole path, or a folder and an entry joined by
    // kFolderSeparator, made only when a reason or a fault needs it.
    struct FilePath {
        std::string_view first;
        std::string_view entry;
        bool joined = false;
        std::string Text() const {
            return joined ? std::string(first) + kFolderSeparator + std::string(entry)
                          : std::string(first);
        }
    };

private:
    // Reads the file opened as `opened` (with the error of opening it) that `path` names.
    long ReadOpened(InputFile& file, InputFile::Opened opened, const std::error_code& error,
                    const FilePath& path, const faults::MetadataFault& fault, unsigned* fieldsSet,
                    std::error_code* passedOver);
    // Takes one complete line (its line feed, and a carriage return before it, already gone).
    void TakeLine(std::string_view line, unsigned& fieldsSet);

    ExportMetadata& metadata_;
    std::unique_ptr<char[]> block_; // what one read gives; made for the first file
    std::string carried_;           // the start of a line that a block ends inside
    // The value of each field (in MetadataField order) that the last line of its key gave,
    // not yet in the record.
    struct Pending {
        bool set = false;
        std::string value;
    };
    std::array<Pending, 5> pending_;
};

// Sets the fields of `metadata` that the recognised lines of the metadata file at `path` name,
// and, when `fieldsSet` is given, the MetadataField bits of the fields it set.
// Returns 0, also when the file is passed over as if it were not there: it is gone, its
// permissions forbid reading it, it is a link loop or no regular file (the record is then
// unchanged; `passedOver`, when given, is set to why it could not be opened, in the system's
// words, and cleared when it was read or is no regular file). Returns OXE_E_READ_METADATA, with the
// reason naming the file in OXEGetLastErrorText(), when the file cannot be opened or read for a
// reason of the run (no file descriptor or memory left, an I/O error, also part-way: the lines
// before it have been taken, the unfinished one is not) or holds a line longer than
// kMaxMetadataLine.
long ReadMetadataFile(const OXEUnicodeString& path, ExportMetadata& metadata,
                      unsigned* fieldsSet = nullptr, std::error_code* passedOver = nullptr);

// True for the reasons of a passed-over metadata file that a conversion warns of: its
// permissions forbid reading it (EACCES, EPERM; on Windows also a file another process holds
// without sharing). A file gone since the listing, a link loop or a link to nothing is no file
// of the folder any more, and passed over in silence.
bool IsUnreadableByPermission(int errnum);

// True when a metadata file could not be opened for a reason of the file itself, given as the
// errno value (on Windows, the one that stands for the Win32 error; see Win32Errors.h): it is
// gone, its permissions forbid reading it (on Windows also: another process holds it without
// sharing), it is a link loop or no file one can read. Such a file is passed over as if it were
// not there. Any other reason (no file descriptor or memory left, an I/O error, a name too long,
// a reason not known) belongs to the run, which then fails.
bool IsReasonOfTheFile(int errnum);

// Reads every metadata file of `folder` (the entries whose names end in "csv") into `metadata`
// in list order, as a conversion of the folder does. Returns 0, or the negative status of
// listing the folder or of reading one of its metadata files (the reason is then in
// OXEGetLastErrorText()).
long ReadFolderMetadata(const OXEUnicodeString& folder, ExportMetadata& metadata);

} // namespace talvxml
