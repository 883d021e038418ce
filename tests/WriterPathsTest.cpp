// A run writes the same document and the same trace through the library's own file writer, where
// a part's group and a File are written from the patterns learned from their element writers,
// and through a writer that a host puts in place, which gets every writer call: rows of the names
// the patterns must leave to the calls, numbers that change their count of digits, the counter at
// the largest start a run takes, and random folders of hostile names and metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentFolder.h"
#include "ConversionRun.h"
#include "HostileText.h"
#include "OXEStatus.h"
#include "PLMBasicFileUtilities.h"
#include "TestSupport.h"
#include "XMLStreamWriter.h"

namespace {

namespace fs = std::filesystem;
using talvxml::test::TempDir;

// What one run left: its status, document, trace and how many groups came from the patterns.
struct Written {
    long status = 0;
    std::string document;
    std::vector<std::string> trace;
    std::size_t rendered = 0;
};

// Converts `in` into `out` with a builder whose counter starts at `counter`: through the
// library's own file writer, or through a stream writer of a host's into memory.
Written Convert(const fs::path& in, const fs::path& out, int counter, bool hostsWriter) {
    TALVXMLBuilder builder;
    TALVXMLBuilderTestAccess::idCounter(builder) = counter;
    StringXMLSink sink;
    if (hostsWriter) {
        PLMBasicFileUtilities::SetWriterFactory(
            [&sink](const OXEUnicodeString&, OXEIXMLPPWriter_var& writer) -> long {
                writer.Reset(std::make_unique<XMLStreamWriter>(sink));
                EXPECT_EQ(talvxml::OwnStreamWriter(writer), nullptr);
                return OXE_OK;
            });
    }
    Written written;
    const talvxml::detail::RunOptions options;
    talvxml::detail::ScanResult scan;
    talvxml::detail::WriteResult result;
    {
        const talvxml::test::TraceCapture trace;
        written.status = talvxml::detail::ConversionRun::Execute(
            builder, OXEUnicodeString(talvxml::test::Utf8(in)),
            OXEUnicodeString(talvxml::test::Utf8(out)), options, scan, result);
        written.trace = trace.lines();
    }
    PLMBasicFileUtilities::SetWriterFactory(nullptr);
    written.document = hostsWriter ? sink.text : talvxml::test::ReadFile(out / "TALVXML.xml");
    written.rendered = result.groupsRendered;
    return written;
}

// Both runs of `in` give the same status, document and trace, and the host's writer gets no
// group from a pattern. Returns how many the own writer got.
std::size_t ExpectSamePaths(const TempDir& in, int counter) {
    const TempDir out;
    const Written own = Convert(in.path(), out.path(), counter, false);
    const Written host = Convert(in.path(), out.path(), counter, true);
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(host.status, 0);
    EXPECT_EQ(own.document, host.document);
    EXPECT_EQ(own.trace, host.trace);
    EXPECT_EQ(host.rendered, 0U);
    return own.rendered;
}

// Whether this system's folders hold the file name `name` as it is: on POSIX every name without
// '/'; on Windows only UTF-8 (a name is UTF-16 there) without the characters that Win32 names
// never hold (controls, < > : " \ | ? *). The rows and the random folders make the rest on POSIX
// only.
bool FolderHolds(const std::string& name) {
#ifdef _WIN32
    if (!talvxml::IsValidUtf8(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 ||
               std::string_view("<>:\"\\|?*").find(c) != std::string_view::npos;
    });
#else
    return name.find('/') == std::string::npos;
#endif
}

// Ordinary part files beside a row's names: enough for the run to learn its patterns, so that it
// switches between the patterns and the calls.
constexpr int kOrdinaryParts = 80;

// A folder of `names` among kOrdinaryParts ordinary parts, an assembly and a metadata file.
void Fill(const TempDir& in, const std::vector<std::string>& names, const std::string& metadata) {
    talvxml::test::ComponentFolder folder;
    folder.NumberedParts(kOrdinaryParts, "bolt_", 7, 37).Metadata(metadata);
    for (const std::string& name : names) {
        if (FolderHolds(name)) folder.With(name);
    }
    folder.MakeIn(in.path());
}

const std::string kMetadata =
    "\"Name\";\"Pump\"\n\"UniqueID\";\"vq://K7\"\n"
    "\"Description\";\"Feed pump\"\n\"CreatedTimestamp\";\"1700000000\"\n";

struct NamesRow {
    const char* label;
    std::vector<std::string> names; // at the edges of what the patterns take: some of them the
                                    // patterns leave to the calls
};

std::vector<NamesRow> NamesRows() {
    return {
        {"names that need escaping",
         {"a&b_0000001.shape3d", "x<y_0000002.shape3d", "gt>_0000003.shape3d",
          "say\"hi\"_0000004.shape3d", "tab\tname_0000005.shape3d", "cr\rname_0000006.shape3d",
          "lf\nname_0000007.shape3d", "ctl\x01name_0000008.shape3d", "ext_0000009.sh&pe3d",
          "ext_0000010.<x>", "amp&amp;_0000011.shape3d"}},
        {"names that are not ASCII",
         {"Gr\xC3\xB6\xC3\x9F_0000001.shape3d", "\xE2\x82\xAC_0000002.shape3d",
          "\xF0\x9D\x84\x9E_0000003.shape3d", "bom\xEF\xBB\xBF_0000004.shape3d",
          "fffd\xEF\xBF\xBD_0000005.shape3d", "fffe\xEF\xBF\xBE_0000006.shape3d",
          "caf\xE9_0000007.shape3d", "ext_0000008.sh\xC3\xA4pe", "\xC3\xA9.prt",
          "nbsp\xC2\xA0_0000009.shape3d"}},
        {"names shorter than 8 characters",
         {"a", "ab.prt", "1234567", "12345678", "123456789", ".prt", "\xC3\xA9.prt", "x.shape3d",
          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}},
        {"names without an extension",
         {"README", "Makefile", ".hidden", "trailing.", "a.", "name.with.dots.", "noext_0000001",
          ".DS_Store"}},
        {"names that differ only after byte 23",
         {"centrifugal_pump_housing_0000001.shape3d", "centrifugal_pump_housing_0000002.shape3d",
          "centrifugal_pump_housing_0000002.shape3e", "abcdefghijklmnopqrstuvw",
          "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopq.prt3d", "abcdefghijklmnopqr.prt3d",
          std::string(240, 'n') + "_1.shape3d", std::string(240, 'n') + "_2.shape3d",
          std::string(240, 'n') + ".shape3" + "&"}},
    };
}

TEST(WriterPaths, NamesThePatternsLeaveToTheCallsGiveTheSameDocument) {
    for (const NamesRow& row : NamesRows()) {
        SCOPED_TRACE(row.label);
        const TempDir in;
        Fill(in, row.names, kMetadata);
        const std::size_t rendered = ExpectSamePaths(in, 0);
        // The ordinary parts' groups and the assembly's File come from the patterns, not every
        // group of the row's names.
        EXPECT_GE(rendered, 2 * kOrdinaryParts + 1);
        EXPECT_LT(rendered, 2 * (kOrdinaryParts + row.names.size()) + 1);
    }
}

TEST(WriterPaths, APartIsNamedAfterItsEntryButForItsLastEightCharacters) {
    // Characters, not bytes: names of several bytes a character, and one that is not UTF-8
    // (read as Windows-1252).
    const struct {
        const char* entry;
        const char* name; // of the part's Product and Rep3DAggr
    } kCases[] = {
        {"Gr\xC3\xB6\xC3\x9F_0000001.shape3d", "Gr\xC3\xB6\xC3\x9F_0000001"},
        {"\xE2\x82\xAC_uro_abcdefgh", "\xE2\x82\xAC_uro_"},
        {"\xF0\x9D\x84\x9E"
         "12345678",
         "\xF0\x9D\x84\x9E"},
        {"caf\xE9_pump.shape3d", "caf\xC3\xA9_pump"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9"},
        {"\xC3\xA9.prt", ""},
        {"12345678", ""},
    };
    const TempDir in;
    std::vector<std::string> entries;
    for (const auto& c : kCases) entries.emplace_back(c.entry);
    Fill(in, entries, kMetadata); // without those this system's folders cannot hold
    for (const bool hostsWriter : {false, true}) {
        const TempDir out;
        const Written run = Convert(in.path(), out.path(), 0, hostsWriter);
        ASSERT_EQ(run.status, 0);
        const talvxml::test::XmlDocument doc(run.document);
        const std::vector<std::string> names = doc.Values("//t:Product[not(t:FileRef)]/t:Name");
        for (const auto& c : kCases) {
            if (!FolderHolds(c.entry)) continue;
            const auto same =
                std::count_if(std::begin(kCases), std::end(kCases), [&](const auto& o) {
                    return FolderHolds(o.entry) && std::string_view(o.name) == c.name;
                });
            EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.name)), same)
                << c.entry << (hostsWriter ? ", a host's writer" : ", the own writer");
        }
    }
}

struct NumbersRow {
    const char* label;
    int counter; // where the builder's counter starts
};

// The ordinary folder's 81 structure files (80 parts and the assembly) take 2 x 81 numbers from
// `counter` on.
constexpr NumbersRow kNumbersRows[] = {
    {"from 0: 9 to 10 and 99 to 100", 0},
    {"999 to 1000", 950},
    {"999,999,999 to 1,000,000,000", 999999950},
    {"the largest start a run takes: the last File is 2,147,483,646", INT_MAX - 2 * 81},
};

TEST(WriterPaths, NumbersThatChangeTheirCountOfDigitsGiveTheSameDocument) {
    const TempDir in;
    Fill(in, {}, kMetadata);
    for (const NumbersRow& row : kNumbersRows) {
        SCOPED_TRACE(row.label);
        // Every part's group and every File, the assembly's among them, from the patterns.
        EXPECT_EQ(ExpectSamePaths(in, row.counter), 2 * kOrdinaryParts + 1);
    }
}

// A hostile name (HostileText.h), an ordinary one or one of a fixed kind, without "/".
std::string Name(std::mt19937& random) {
    static const char* const suffixes[] = {".shape3d", ".product", "uct", ".txt", "csv",
                                           "",         ".",        "..",  ".a"};
    std::string name;
    if (random() % 3 == 0) {
        name = "part_" + std::to_string(random() % 100000);
    } else {
        for (auto count = random() % 6; count > 0; --count) {
            name += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
    }
    name += suffixes[random() % 9];
    for (char& c : name) c = c == '/' ? '_' : c; // FolderHolds leaves out more on Windows
    if (name.empty() || name == "." || name == "..") name = "x" + name;
    return name;
}

// Metadata whose values hold markup, controls, "vq://", digits and bytes that are not UTF-8.
std::string Metadata(std::mt19937& random) {
    const auto value = [&random] {
        std::string text;
        for (auto count = random() % 5; count > 0; --count) {
            text += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
        return text;
    };
    return "\"Name\";\"" + value() + "\"\n\"UniqueID\";\"vq://" + value() +
           "\"\n\"Description\";\"" + value() + "\"\n\"CreatedTimestamp\";\"" +
           std::to_string(random() % 2000000000) + "\"\n";
}

TEST(WriterPaths, RandomFoldersOfHostileNamesAndMetadataGiveTheSameDocument) {
    std::mt19937 random(8);
    for (int folder = 0; folder < 40; ++folder) {
        const TempDir in;
        const std::size_t entries = random() % 300;
        for (std::size_t i = 0; i < entries; ++i) {
            const std::string name = Name(random);
            if (!FolderHolds(name)) continue;
            in.Write(name, name.size() >= 3 && name.compare(name.size() - 3, 3, "csv") == 0
                               ? Metadata(random)
                               : std::string());
        }
        SCOPED_TRACE("folder " + std::to_string(folder));
        ExpectSamePaths(in, static_cast<int>(random() % 1000));
    }
}

} // namespace
