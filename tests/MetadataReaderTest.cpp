// The metadata reader: which lines set which field, and how timestamp fields are rendered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ExportMetadata.h"
#include "FaultSupport.h"
#include "HostileText.h"
#include "MetadataReader.h"
#include "OXEListValOXEUnicodeString.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "PlatformFaults.h"
#include "TestSupport.h"

namespace {

using talvxml::test::MetadataFaultGuard;
using talvxml::test::TempDir;
using talvxml::test::XmlDocument;

// The five fields as plain UTF-8, so that a table can spell them and a failure can print them.
struct Fields {
    // The tables fill these by position, so a row such as {"", "id", "", "", ""} sets the unique
    // identifier. Changing the order here would silently move the expected values.
    std::string name, uniqueId, description, timeCreated, timeModified;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "{name \"" << f.name << "\", uniqueId \"" << f.uniqueId << "\", description \""
               << f.description << "\", timeCreated \"" << f.timeCreated << "\", timeModified \""
               << f.timeModified << "\"}";
}

Fields FieldsOf(const ExportMetadata& m) {
    // Copies each view into a string of its own, so the result stays valid after the metadata
    // record is gone, as when Read returns.
    return {std::string(m.name.View()), std::string(m.uniqueId.View()),
            std::string(m.description.View()), std::string(m.timeCreated.View()),
            std::string(m.timeModified.View())};
}

// The reverse of FieldsOf, used to start a reader with a record that is already filled.
ExportMetadata MetadataOf(const Fields& f) {
    ExportMetadata m;
    m.name = OXEUnicodeString(f.name);
    m.uniqueId = OXEUnicodeString(f.uniqueId);
    m.description = OXEUnicodeString(f.description);
    m.timeCreated = OXEUnicodeString(f.timeCreated);
    m.timeModified = OXEUnicodeString(f.timeModified);
    return m;
}

// No read error: every byte of the file can be read.
constexpr std::uint64_t kReadable = UINT64_MAX;

// Reads `content` as the metadata file meta.csv into a record that starts as `start`; reading
// fails with EIO after `readable` bytes, and no read gives more than `chunk` bytes (0: as many
// as asked for). The reader's status goes to `status` when given.
Fields Read(const std::string& content, const Fields& start = {},
            std::uint64_t readable = kReadable, long* status = nullptr, std::size_t chunk = 0) {
    TempDir dir;
    dir.Write("meta.csv", content);
    TALVXMLBuilder builder;
    ExportMetadata metadata = MetadataOf(start);
    MetadataFaultGuard faults([readable, chunk](std::string_view) {
        talvxml::faults::MetadataFault fault;
        if (readable != kReadable) {
            fault.readBytes = readable;
            fault.readError = EIO;
        }
        fault.readChunk = chunk;
        return fault;
    });
    const long read = TALVXMLBuilderTestAccess::readMetadataFile(
        builder, OXEUnicodeString(dir.str() + "/meta.csv"), metadata);
    if (status != nullptr) *status = read;
    return FieldsOf(metadata);
}

// The rendering of second 0, which the timestamp rows expect when the field holds no number at its
// start.
const std::string kEpoch = "1970-01-01T00:00:00.0Z";

struct LineCase {
    const char* what;
    std::string content;
    Fields expected;
    // These two defaults let the ordinary rows stop after the expected fields; rows with a read
    // error spell out both.
    std::uint64_t readable = kReadable; // bytes read before a read error
    long status = OXE_OK;               // what the reader returns
};

// How many bytes of `content` come before `text` (where a read error strikes in a row).
std::uint64_t Before(const std::string& content, const std::string& text) {
    // The text must occur in the content: a failed find gives npos, which is no usable position.
    // In kTwoLines, "second" starts at byte 30, after 15 bytes of first line and 15 more up to the
    // value.
    return content.find(text);
}

// The first line is 15 bytes long with its line feed and the whole text 38, so errors at 15, 30
// and 38 strike after a line, inside a line and after the last one.
const std::string kTwoLines = "\"Name\";\"first\"\n\"Description\";\"second\"\n";
// Has no final line feed: 35 bytes that end in the middle of what could still be a longer line. At
// a normal end of file the last line counts, but with an error at byte 35 it is dropped.
const std::string kUnterminated = "\"Name\";\"first\"\n\"Description\";\"last\"";

TEST(MetadataReader, LinesSetTheirFields) {
    const LineCase cases[] = {
        {"all five keys",
         "\"Name\";\"Pump P-100\"\n\"UniqueID\";\"vq://K7\"\n\"Description\";\"Centrifugal pump\"\n"
         "\"CreatedTimestamp\";\"1700000000\"\n\"ModifiedTimestamp\";\"1700086400\"\n",
         {"Pump P-100", "vq://K7", "Centrifugal pump", "2023-11-14T22:13:20.0Z",
          "2023-11-15T22:13:20.0Z"}},
        {"quotes removed wherever they stand",
         "\"Name\";\"a \"big\" pump\"\n\"UniqueID\";vq://\"K\"7\n\"Description\";\"\"\"\n",
         {"a big pump", "vq://K7", "", "", ""}},
        {"a value without quotes", "\"Name\";Pump\n", {"Pump", "", "", "", ""}},
        {"a blank after the ';' is kept, blanks inside too",
         "\"Name\"; \"Pump  P\" \n",
         {" Pump  P ", "", "", "", ""}},
        {"a blank before the ';' skips the line", "\"Name\" ;\"Pump\"\n", {}},
        {"a blank before the key skips the line", " \"Name\";\"Pump\"\n", {}},
        {"a key without quotes skips the line", "Name;\"Pump\"\nUniqueID;vq://K7\n", {}},
        {"keys are case-sensitive", "\"name\";\"Pump\"\n\"UNIQUEID\";\"x\"\n", {}},
        {"a key in single quotes skips the line", "'Name';\"Pump\"\n", {}},
        {"an unknown key skips the line",
         "\"Title\";\"Pump\"\n\"Name\";\"ok\"\n",
         {"ok", "", "", "", ""}},
        {"a ';' inside a value skips the line",
         "\"Name\";\"a;b\"\n\"Description\";\"x;\"\n\"UniqueID\";\"id\"\n",
         {"", "id", "", "", ""}},
        {"a line without ';' is skipped", "\"Name\" \"Pump\"\nName\n", {}},
        {"empty lines are skipped", "\n\n\"Name\";\"Pump\"\n\n\n", {"Pump", "", "", "", ""}},
        {"an empty value sets the field empty", "\"Name\";\"Pump\"\n\"Name\";\n", {}},
        {"the same key twice: the later line decides",
         "\"Name\";\"first\"\n\"Description\";\"d\"\n\"Name\";\"second\"\n",
         {"second", "", "d", "", ""}},
        {"CRLF line ends read as LF",
         "\"Name\";\"Pump\"\r\n\"UniqueID\";\"vq://K7\"\r\n\"CreatedTimestamp\";1700000000\r\n",
         {"Pump", "vq://K7", "", "2023-11-14T22:13:20.0Z", ""}},
        {"only one carriage return goes with the line feed",
         "\"Name\";\"Pump\"\r\r\n",
         {"Pump\r", "", "", "", ""}},
        {"a UTF-8 byte order mark before the first line",
         "\xEF\xBB\xBF\"Name\";\"Pump\"\n\"UniqueID\";\"K7\"\n",
         {"Pump", "K7", "", "", ""}},
        {"a byte order mark on a later line is part of it",
         "\"Name\";\"Pump\"\n\xEF\xBB\xBF\"UniqueID\";\"K7\"\n",
         {"Pump", "", "", "", ""}},
        {"a byte order mark and CRLF",
         "\xEF\xBB\xBF\"Name\";\"Pump\"\r\n",
         {"Pump", "", "", "", ""}},
        {"the last line without a line feed counts",
         "\"Name\";\"first\"\n\"Name\";\"last\"",
         {"last", "", "", "", ""}},
        // Only a carriage return directly before a line feed goes with it: the integrity key
        // covers the text as the file holds it.
        {"a carriage return ending a last line without a line feed stays",
         "\"Name\";\"first\"\r\n\"UniqueID\";\"vq://K7\"\r",
         {"first", "vq://K7\r", "", "", ""}},
        {"a carriage return alone after a byte order mark stays",
         "\xEF\xBB\xBF\"Name\";\"Pump\"\r",
         {"Pump\r", "", "", "", ""}},
        // A read error part-way: the lines before it count, the unfinished one does not, and the
        // reader fails (the run with it).
        {"a read error inside a line drops the unfinished line",
         kTwoLines,
         {"first", "", "", "", ""},
         Before(kTwoLines, "second"),
         OXE_E_READ_METADATA},
        {"a read error directly after a line feed keeps the lines before",
         kTwoLines,
         {"first", "", "", "", ""},
         Before(kTwoLines, "\"Description"),
         OXE_E_READ_METADATA},
        {"a read error before the first byte", kTwoLines, {}, 0, OXE_E_READ_METADATA},
        {"a read error after the last line feed: every line counts",
         kTwoLines,
         {"first", "", "second", "", ""},
         kTwoLines.size(),
         OXE_E_READ_METADATA},
        {"a read error where a last line without a line feed would end",
         kUnterminated,
         {"first", "", "", "", ""},
         kUnterminated.size(),
         OXE_E_READ_METADATA},
        {"a single line without a line feed", "\"Description\";\"only\"", {"", "", "only", "", ""}},
        {"an empty file", "", {}},
        {"UTF-8 text",
         "\"Name\";\"Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC\"\n",
         {"Gr\xC3\xB6\xC3\x9F"
          "e \xE2\x82\xAC",
          "", "", "", ""}},
        {"Windows-1252 bytes become UTF-8",
         "\"Name\";\"Pumpe gro\xDF\"\n\"Description\";\"\x93"
         "quoted\x94 \x80"
         "5\"\n",
         {"Pumpe gro\xC3\x9F", "",
          "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC"
          "5",
          "", ""}},
        {"one line of each encoding",
         "\"Name\";\"Gr\xC3\xB6\xC3\x9F"
         "e\"\n\"Description\";\"caf\xE9\"\n",
         {"Gr\xC3\xB6\xC3\x9F"
          "e",
          "", "caf\xC3\xA9", "", ""}},
        {"a long value",
         "\"Description\";\"" + std::string(100000, 'd') + "\"\n",
         {"", "", std::string(100000, 'd'), "", ""}},
        // The line is read as a whole, so its bytes are UTF-8 or Windows-1252 as a whole: a quote
        // between the two bytes of a character leaves bytes that are not UTF-8, even though
        // removing it would join them into one.
        {"a quote between the bytes of a character",
         "\"Name\";\"\xC3\"\xA9\"\n",
         {"\xC3\x83\xC2\xA9", "", "", "", ""}},
        {"a character whose bytes a line feed parts",
         "\"Name\";\"\xC3\n\xA9\"\n\"UniqueID\";\"\xE2\x82\xAC\"\n",
         {"\xC3\x83", "\xE2\x82\xAC", "", "", ""}},
        {"a carriage return inside a line stays", "\"Name\";\"a\rb\"\n", {"a\rb", "", "", "", ""}},
        {"a carriage return after a line feed begins the next line",
         "\"Name\";\"a\"\n\r\"UniqueID\";\"b\"\n",
         {"a", "", "", "", ""}},
        {"LF, CRLF and CR CR LF line ends mixed",
         "\"Name\";\"a\"\r\n\"UniqueID\";\"b\"\n\"Description\";\"c\"\r\r\n",
         {"a", "b", "c\r", "", ""}},
        {"a NUL inside a value stays",
         std::string("\"Name\";\"a") + '\0' + "b\"\n",
         {std::string("a") + '\0' + "b", "", "", "", ""}},
        {"a NUL inside a key skips the line", std::string("\"Na") + '\0' + "me\";\"x\"\n", {}},
        {"the same key on three lines: the last decides, its quotes removed",
         "\"UniqueID\";\"vq://A\"\n\"UniqueID\";vq://B\n\"UniqueID\";\"vq://\"C\"\"\n",
         {"", "vq://C", "", "", ""}},
        {"the same timestamp key twice: the later decides, even without digits",
         "\"CreatedTimestamp\";\"1700000000\"\n\"CreatedTimestamp\";\"none\"\n"
         "\"ModifiedTimestamp\";\"x\"\n\"ModifiedTimestamp\";\"86400\"\n",
         {"", "", "", kEpoch, "1970-01-02T00:00:00.0Z"}},
        {"only the byte order mark", "\xEF\xBB\xBF", {}},
        {"a byte order mark and an empty first line",
         "\xEF\xBB\xBF\n\"Name\";\"Pump\"\n",
         {"Pump", "", "", "", ""}},
        {"half a byte order mark is part of the key",
         "\xEF\xBB\"Name\";\"Pump\"\n\"UniqueID\";\"K7\"\n",
         {"", "K7", "", "", ""}},
        {"two byte order marks: the second is part of the key",
         "\xEF\xBB\xBF\xEF\xBB\xBF\"Name\";\"Pump\"\n",
         {}},
    };
    for (const LineCase& c : cases) {
        // Read whole, and with reads that end at every place of the lines and of a byte order
        // mark, so that a line is put together from several reads (a long file in fewer).
        const bool small = c.content.size() < 4096;
        for (const std::size_t chunk : {0U, small ? 1U : 4093U, 2U, 3U, 7U}) {
            if (!small && chunk > 0 && chunk < 4093) continue;
            long status = 0;
            EXPECT_EQ(Read(c.content, {}, c.readable, &status, chunk), c.expected)
                << c.what << ", reads of at most " << chunk << " bytes";
            EXPECT_EQ(status, c.status) << c.what << ", reads of at most " << chunk << " bytes";
        }
    }
}

// A metadata line may hold up to 1 MiB (a carriage return before its line feed and a byte
// order mark not counted); a longer one fails the reader with a reason that names the file,
// and is never held whole.
TEST(MetadataReader, ALineLongerThanTheLimitFails) {
    const std::string key = "\"Description\";";
    // The limit covers the whole line, key included. The key with its ';' takes 14 bytes, which
    // leaves 1048562 of the 1048576 for the value.
    const std::size_t value = talvxml::kMaxMetadataLine - key.size();
    // A short line placed next to the long one: its name shows whether the reader went on past a
    // line of the permitted length or stopped at one that is too long.
    const std::string after = "\"Name\";\"after\"\n";
    // The line end decides the close cases. A carriage return followed by a line feed is not
    // counted, so a full line with CRLF passes; the same carriage return at the end of the file
    // belongs to the line and makes it one byte too long.
    const struct {
        const char* what;
        std::string content;
        long status;
    } cases[] = {
        {"exactly the limit", key + std::string(value, 'd') + "\n" + after, OXE_OK},
        {"the limit, CRLF", key + std::string(value, 'd') + "\r\n" + after, OXE_OK},
        {"the limit after a byte order mark",
         "\xEF\xBB\xBF" + key + std::string(value, 'd') + "\n" + after, OXE_OK},
        {"the limit, last line", after + key + std::string(value, 'd'), OXE_OK},
        {"one byte more", key + std::string(value + 1, 'd') + "\n" + after, OXE_E_READ_METADATA},
        {"one byte more, last line", key + std::string(value + 1, 'd'), OXE_E_READ_METADATA},
        {"a carriage return ending the last line is part of it",
         key + std::string(value, 'd') + "\r", OXE_E_READ_METADATA},
        {"40 MiB without a line feed", std::string(40 << 20, 'x') + "\n" + after,
         OXE_E_READ_METADATA},
    };
    for (const auto& c : cases) {
        // Clears the text left by an earlier row, so that the message checked below must come from
        // this read.
        OXESetLastErrorText("");
        long status = 0;
        const Fields got = Read(c.content, {}, kReadable, &status);
        EXPECT_EQ(status, c.status) << c.what;
        if (c.status == OXE_OK) {
            // The size is compared instead of the text, which would put a million characters into
            // a failure message.
            EXPECT_EQ(got.description.size(), value) << c.what;
            EXPECT_EQ(got.name, "after") << c.what;
        } else {
            EXPECT_NE(OXEGetLastErrorText().find("meta.csv' has a line longer than 1048576 bytes"),
                      std::string::npos)
                << OXEGetLastErrorText();
            // In the failing rows the short line, where there is one, follows the long one, so an
            // empty name proves that reading stopped there.
            EXPECT_EQ(got.name, "") << "nothing after the long line is read";
        }
    }
}

// Opening fails: for a reason of the file, the file is passed over; for a reason of the run,
// the reader fails with a reason that names the file.
TEST(MetadataReader, AnOpenThatFailsForAReasonOfTheRunFails) {
    // A file that is gone, forbidden or of the wrong kind is passed over with OXE_OK. Running out
    // of descriptors or memory, an I/O error or a path that is too long fails the reader, since
    // skipping the file would then lose metadata that may well be there.
    const struct {
        int error;
        long status;
    } cases[] = {
        {ENOENT, OXE_OK},
        {EACCES, OXE_OK},
        {EPERM, OXE_OK},
        {ELOOP, OXE_OK},
        {ENOTDIR, OXE_OK},
        {ENXIO, OXE_OK},
        {EMFILE, OXE_E_READ_METADATA},
        {ENFILE, OXE_E_READ_METADATA},
        {ENOMEM, OXE_E_READ_METADATA},
        {EIO, OXE_E_READ_METADATA},
        {ENAMETOOLONG, OXE_E_READ_METADATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        TempDir dir;
        const std::string path = dir.str() + "/meta.csv";
        // The file exists and could be read, so the outcome of each row comes from the injected
        // error alone.
        dir.Write("meta.csv", "\"Name\";\"Pump\"\n");
        MetadataFaultGuard faults([&](std::string_view opened) {
            talvxml::faults::MetadataFault fault;
            // The error is tied to this one path; any other metadata file opened while the guard
            // is in place would get no fault.
            if (opened == path) fault.openError = c.error;
            return fault;
        });
        TALVXMLBuilder builder;
        ExportMetadata metadata;
        OXESetLastErrorText("");
        EXPECT_EQ(
            TALVXMLBuilderTestAccess::readMetadataFile(builder, OXEUnicodeString(path), metadata),
            c.status);
        // Holds for both outcomes: the name in the file must not reach the record when the open
        // fails, whether or not that counts as an error.
        EXPECT_EQ(FieldsOf(metadata), Fields{});
        // The failure codes are negative. A file that is passed over leaves no message to check.
        if (c.status < 0) {
            // The whole message is compared, so path and system reason must both be in it, in this
            // wording.
            EXPECT_EQ(OXEGetLastErrorText(),
                      "cannot open metadata file '" + path + "': " + std::strerror(c.error));
        }
    }
}

TEST(MetadataReader, FieldsNoLineNamesStayAsTheyWere) {
    // Five different old values, so that a field that is cleared or mixed up with another shows up
    // in the comparison.
    const Fields start{"old name", "old id", "old description", "old created", "old modified"};
    // The timestamps keep their text too: "old created" is no number, yet it is not rendered as
    // the epoch, because rendering happens for a line that names the field.
    EXPECT_EQ(Read("\"Description\";\"new\"\n", start),
              (Fields{"old name", "old id", "new", "old created", "old modified"}));
    EXPECT_EQ(Read("", start), start);
    // Neither line qualifies: the first has no ';' and the second has a blank between key and ';'.
    EXPECT_EQ(Read("garbage\n\"Name\" ;\"x\"\n", start), start);

    // A file that does not exist changes nothing.
    TempDir dir;
    TALVXMLBuilder builder;
    ExportMetadata metadata = MetadataOf(start);
    TALVXMLBuilderTestAccess::readMetadataFile(builder, OXEUnicodeString(dir.str() + "/gone.csv"),
                                               metadata);
    EXPECT_EQ(FieldsOf(metadata), start);
}

TEST(MetadataReader, TimestampFieldsAreRendered) {
    const struct {
        const char* what;
        std::string field;
        std::string expected;
    } cases[] = {
        {"quoted, 10 digits", "\"1700000000\"", "2023-11-14T22:13:20.0Z"},
        {"unquoted, 10 digits", "1700000000", "2023-11-14T22:13:20.0Z"},
        {"quoted, 13 digits: the first ten", "\"1700000000123\"", "2023-11-14T22:13:20.0Z"},
        {"unquoted, 13 digits: eleven, beyond 32 bits", "1700000000123", "2038-01-19T03:14:07.0Z"},
        {"unquoted, 13 digits starting with 0", "0000000000123", "1970-01-01T00:00:01.0Z"},
        {"the largest 32-bit value", "\"2147483647\"", "2038-01-19T03:14:07.0Z"},
        {"one above it is clamped", "2147483648", "2038-01-19T03:14:07.0Z"},
        {"far above it is clamped", "99999999999", "2038-01-19T03:14:07.0Z"},
        {"the smallest 32-bit value", "-2147483648", "1901-12-13T20:45:52.0Z"},
        {"one below it is clamped", "-2147483649", "1901-12-13T20:45:52.0Z"},
        {"far below it is clamped", "-9999999999999", "1901-12-13T20:45:52.0Z"},
        {"-1", "-1", "1969-12-31T23:59:59.0Z"},
        {"quoted -1", "\"-1\"", "1969-12-31T23:59:59.0Z"},
        {"negative, before 1970", "\"-86400\"", "1969-12-31T00:00:00.0Z"},
        {"a plus sign", "+60", "1970-01-01T00:01:00.0Z"},
        {"a blank before the quote costs the last digit", " \"1700000000\"",
         "1975-05-22T14:13:20.0Z"},
        {"a blank before ten unquoted digits keeps them all", " 1700000000",
         "2023-11-14T22:13:20.0Z"},
        {"a tab is skipped like a blank", "\t42", "1970-01-01T00:00:42.0Z"},
        {"no digits", "\"not a number\"", kEpoch},
        {"letters first", "abc123", kEpoch},
        {"a sign and no digits", "-", kEpoch},
        {"a blank after the sign", "- 5", kEpoch},
        {"empty quotes", "\"\"", kEpoch},
        {"an empty field", "", kEpoch},
        {"a blank only", " ", kEpoch},
        {"digits up to the first other character", "12ab34", "1970-01-01T00:00:12.0Z"},
        {"shorter than 11 characters: taken whole", "12345", "1970-01-01T03:25:45.0Z"},
        {"shorter and quoted", "\"86400\"", "1970-01-02T00:00:00.0Z"},
        {"a quote inside the first eleven", "\"17000\"00000", "1975-05-22T14:13:20.0Z"},
        {"digits after eleven characters are not read", "00000000001999", "1970-01-01T00:00:01.0Z"},
        {"leap day", "951782400", "2000-02-29T00:00:00.0Z"},
        {"multi-byte characters after the digits", "42\xC3\xA9\xC3\xA9", "1970-01-01T00:00:42.0Z"},
        {"Windows-1252 bytes after the digits", "42\xE9", "1970-01-01T00:00:42.0Z"},
        {"a quoted smallest value loses its last digit", "\"-2147483648\"",
         "1963-03-13T11:40:36.0Z"},
        {"quotes between the sign and the digits", "\"-\"60", "1969-12-31T23:59:00.0Z"},
        {"a NUL ends the number", std::string("12") + '\0' + "3", "1970-01-01T00:00:12.0Z"},
        {"a character of two bytes among the eleven ends the number",
         "9\xC3\xA9"
         "99",
         "1970-01-01T00:00:09.0Z"},
    };
    for (const auto& c : cases) {
        const Fields got =
            Read("\"CreatedTimestamp\";" + c.field + "\n\"ModifiedTimestamp\";" + c.field);
        EXPECT_EQ(got.timeCreated, c.expected) << c.what << ": [" << c.field << "]";
        EXPECT_EQ(got.timeModified, c.expected) << c.what << ": [" << c.field << "]";
    }
}

// The reading rules as the format states them, one line after the other with the platform
// string's own operations: the line made a string, split at ";", its key compared, then its
// value's quotes removed, or the value's first eleven characters, quotes removed, read as
// seconds and rendered. The reader must give the same record in its one pass over the bytes.
void ReadByTheRules(const std::string& content, ExportMetadata& m) {
    std::string_view rest = content;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    std::vector<std::string> lines;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
            lines.emplace_back(rest); // the last line, without a line feed: as it is
            break;
        }
        std::string line(rest.substr(0, lf));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        rest.remove_prefix(lf + 1);
    }
    const OXEUnicodeString quote("\""), nothing;
    const auto seconds = [&](const OXEUnicodeString& value) {
        OXEUnicodeString digits = value.SubString(0, 11);
        digits.ReplaceAll(quote, nothing);
        const long long n = std::strtoll(digits.ConvertToChar(), nullptr, 10);
        return talvxml::TimeText(
            static_cast<std::int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX)));
    };
    for (const std::string& bytes : lines) {
        const OXEUnicodeString line(bytes.data(), bytes.size());
        OXEListValOXEUnicodeString fields;
        PLMBasicFileUtilities::split(line, OXEUnicodeString(";"), fields);
        if (fields.Size() != 2) continue;
        const std::string_view key = fields[1].View();
        OXEUnicodeString value = fields[2];
        if (key == "\"Name\"" || key == "\"UniqueID\"" || key == "\"Description\"") {
            value.ReplaceAll(quote, nothing);
            (key == "\"Name\""       ? m.name
             : key == "\"UniqueID\"" ? m.uniqueId
                                     : m.description) = value;
        } else if (key == "\"CreatedTimestamp\"") {
            m.timeCreated = seconds(value);
        } else if (key == "\"ModifiedTimestamp\"") {
            m.timeModified = seconds(value);
        }
    }
}

// A random metadata file: lines of keys (right, nearly right and wrong), separators, quotes,
// blanks, signs, numbers, line ends of every kind, byte order marks and bytes of every encoding
// (the hostile pieces among them), and with `longLines` now and then a line longer than a read.
std::string RandomMetadata(std::mt19937_64& random, bool longLines) {
    static const std::vector<std::string> keys = {"\"Name\"",
                                                  "\"UniqueID\"",
                                                  "\"Description\"",
                                                  "\"CreatedTimestamp\"",
                                                  "\"ModifiedTimestamp\"",
                                                  "Name",
                                                  "\"Name\" ",
                                                  " \"UniqueID\"",
                                                  "\"name\"",
                                                  "\"Material\"",
                                                  ""};
    static const std::vector<std::string> pieces = {"\"",
                                                    "\"",
                                                    ";",
                                                    " ",
                                                    "\t",
                                                    "-",
                                                    "+",
                                                    "0",
                                                    "7",
                                                    "1718000000",
                                                    "2147483648",
                                                    "99999999999999",
                                                    "vq://",
                                                    "Pump P-100",
                                                    "\xEF\xBB\xBF",
                                                    "\xC3",
                                                    "\xA9",
                                                    "\xC3\xA9",
                                                    "\xE9",
                                                    "\x80",
                                                    "\x93",
                                                    std::string(1, '\0'),
                                                    "\r",
                                                    "\xC3\"\xA9",
                                                    "\xE2\x82\"\xAC"};
    static const std::vector<std::string> ends = {"\n", "\r\n", "\r\r\n", "\n\r", ""};
    std::string content;
    if (random() % 4 == 0) content += "\xEF\xBB\xBF";
    for (std::size_t line = random() % 8; line > 0; --line) {
        content += keys[random() % keys.size()];
        if (random() % 8 != 0) content += ';';
        for (std::size_t i = random() % 7; i > 0; --i) {
            content +=
                random() % 6 == 0
                    ? talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount]
                    : pieces[random() % pieces.size()];
        }
        if (longLines && random() % 20 == 0) content += std::string(66000 + random() % 1000, 'd');
        content += ends[random() % ends.size()];
    }
    return content;
}

std::string Bytes(std::string_view text) {
    std::string hex;
    for (const char c : text) {
        char byte[8];
        (void)std::snprintf(byte, sizeof byte, "\\x%02X", static_cast<unsigned char>(c));
        hex += byte;
    }
    return hex;
}

// Random files, each read whole and with short reads, and pairs of them in one folder: the
// reader gives the record that the line-by-line rules give, the texts' narrow forms included
// (ConvertFolder reports the UniqueID's bytes).
TEST(MetadataReader, ReadsRandomFilesAsTheRulesDo) {
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 200; ++round) {
        // Whole reads, or reads of a few bytes, which a line longer than a read would make slow.
        const std::size_t chunk = round % 3 == 0 ? 0 : 1 + random() % 9;
        const std::string first = RandomMetadata(random, chunk == 0);
        const std::string second = RandomMetadata(random, true);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + Bytes(first) + " then " +
                     Bytes(second));
        ExportMetadata expected;
        ReadByTheRules(first, expected);
        EXPECT_EQ(Read(first, {}, kReadable, nullptr, chunk), FieldsOf(expected)) << chunk;

        // Two files of one folder, read in list order into one record.
        ReadByTheRules(second, expected);
        TempDir dir;
        dir.Write("a.csv", first);
        dir.Write("b.csv", second);
        dir.Write("c.txt", "\"Name\";\"not metadata\"\n");
        ExportMetadata both;
        ASSERT_EQ(talvxml::ReadFolderMetadata(OXEUnicodeString(dir.str()), both), OXE_OK);
        EXPECT_EQ(FieldsOf(both), FieldsOf(expected));
        for (OXEUnicodeString ExportMetadata::*field :
             {&ExportMetadata::name, &ExportMetadata::uniqueId, &ExportMetadata::description}) {
            EXPECT_EQ((both.*field).NarrowView(), (expected.*field).NarrowView());
        }
    }
}

// Two metadata files in one folder, through a whole conversion: the later one in list order
// (byte order: upper case before lower) decides per key.
TEST(MetadataReader, TheLaterFileInListOrderDecidesPerKey) {
    // Zeta.csv comes first because "Z" is byte 5A and "a" is byte 61; an order that ignored case
    // would reverse the two and with them the expected name and time.
    TempDir in, out;
    in.Write("pump.product", "assembly");
    in.Write("Zeta.csv",
             "\"Name\";\"from Zeta\"\n\"Description\";\"described by Zeta\"\n"
             "\"UniqueID\";\"vq://Z1\"\n\"CreatedTimestamp\";\"0\"\n");
    // Names two of the four keys in Zeta.csv. These two are replaced, and the others keep what the
    // first file set, since one record passes through both files.
    in.Write("alpha.csv", "\"Name\";\"from alpha\"\n\"CreatedTimestamp\";\"86400\"\n");
    const auto run = talvxml::test::Convert(in.path(), out.path());
    // Stops the test on a failed conversion, before its document is parsed.
    ASSERT_EQ(run.status, 0);
    const XmlDocument doc(run.document);
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc.Eval("string(//t:Product/t:Name)"), "from alpha");
    // alpha.csv has no description, so the earlier one must survive; a record that was reset for
    // each file would lose it.
    EXPECT_EQ(doc.Eval("string(//t:Product/t:Description)"), "described by Zeta");
    EXPECT_EQ(doc.Eval("string(//t:Product/t:UniqueID/@External)"), "Vostr_Z1");
    // 86400 seconds are one day after the epoch. The zero from Zeta.csv would have given the first
    // of January.
    EXPECT_EQ(doc.Eval("string(//t:Product/t:TimeCreated)"), "1970-01-02T00:00:00.0Z");
    // The creation time is written in two places, and both must come from the merged record.
    EXPECT_EQ(doc.Eval("string(//t:Info[@name='TimeCreated']/@value)"), "1970-01-02T00:00:00.0Z");
}

} // namespace
