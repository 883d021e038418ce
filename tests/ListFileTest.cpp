// A list file's bytes decoded into folders, under POSIX and Windows rules alike (the decoding is
// pure, so both run on every system): the encodings a list may have, what is refused and on which
// line, the bounds, and the folder name an entry gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListFile.h"

namespace {

using namespace std::string_literals;
using talvxml::DecodeList;
using talvxml::ListDecoding;
using talvxml::ListEntry;
using talvxml::ListEntryName;
using talvxml::ListSeparator;
using talvxml::PathRules;

// `text` (ASCII, or UTF-8 for characters of the BMP) as UTF-16 with a byte-order mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

constexpr PathRules kPosix = PathRules::kPosix;
constexpr PathRules kWindows = PathRules::kWindows;
constexpr ListSeparator kLine = ListSeparator::kLine;
constexpr ListSeparator kNul = ListSeparator::kNul;

TEST(ListFile, DecodesTheEncodingsAListMayHave) {
    const std::string gehaeuse =
        "cat/Geh\xC3\xA4use \xC3\x98"
        "40";
    const std::vector<ListEntry> pumpAndHousing = {{1, "cat/pump"}, {3, gehaeuse}};
    const std::u16string utf16 = u"cat/pump\r\n# shipped in May\r\ncat/Geh\u00E4use \u00D840\r\n";
    const struct {
        const char* name;
        std::string bytes;
        ListSeparator separator;
        std::vector<ListEntry> entries;
    } rows[] = {
        {"UTF-8", "cat/pump\n# shipped in May\n" + gehaeuse + "\n", kLine, pumpAndHousing},
        {"UTF-8 with CR LF and no last line end", "cat/pump\r\n\r\n" + gehaeuse, kLine,
         pumpAndHousing},
        {"UTF-8 with its byte-order mark",
         "\xEF\xBB\xBF"
         "cat/pump\n\n" +
             gehaeuse + "\n",
         kLine, pumpAndHousing},
        {"UTF-16 little-endian", Utf16(utf16, false), kLine, pumpAndHousing},
        {"UTF-16 big-endian", Utf16(utf16, true), kLine, pumpAndHousing},
        {"UTF-16 with a character above U+FFFF",
         Utf16(u"cat/\U0001F600\n", false),
         kLine,
         {{1, "cat/\xF0\x9F\x98\x80"}}},
        {"an empty list", "", kLine, {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", kLine, {}},
        // NUL-separated: every byte but NUL is the entry's, "#", CR and LF too.
        {"NUL-separated",
         "a/new\nline\0#b/hash\0c/cr\r\0\0d/last"s,
         kNul,
         {{1, "a/new\nline"}, {2, "#b/hash"}, {3, "c/cr\r"}, {5, "d/last"}}},
        {"NUL-separated UTF-16",
         Utf16(u"a/pump\0b/valve\0"s, false),
         kNul,
         {{1, "a/pump"}, {2, "b/valve"}}},
        // A trailing "\" is kept as typed (ListEntryName takes the name from under it).
        {"a trailing backslash", "A\\Pump\\\nB/pump/\n", kLine, {{1, "A\\Pump\\"}, {2, "B/pump/"}}},
    };
    for (const auto& row : rows) {
        for (const PathRules rules : {kPosix, kWindows}) {
            SCOPED_TRACE(std::string(row.name) + (rules == kPosix ? " (POSIX)" : " (Windows)"));
            const ListDecoding decoding = DecodeList(row.bytes, row.separator, rules);
            EXPECT_TRUE(decoding.ok()) << decoding.problem << " on line " << decoding.problemLine;
            EXPECT_EQ(decoding.entries, row.entries);
        }
    }
}

TEST(ListFile, RefusesWhatIsNoListWithTheLineThatIsWrong) {
    const std::string longest(talvxml::kMostPosixPathBytes, 'x');
    const struct {
        const char* name;
        std::string bytes;
        ListSeparator separator;
        PathRules rules;
        std::size_t line;   // 0: the list is good under these rules
        const char* reason; // a part of the problem's text
    } rows[] = {
        // Windows-1252 (or Latin-1) is no UTF-8: refused where names are UTF-16, a POSIX name's
        // own bytes where names are bytes.
        {"Windows-1252", "cat/pump\ncat/Geh\xE4use\n", kLine, kWindows, 2, "is not UTF-8 text"},
        {"Windows-1252 under POSIX", "cat/pump\ncat/Geh\xE4use\n", kLine, kPosix, 0, ""},
        {"a comment in Windows-1252", "# f\xFCr Mai\ncat/pump\n", kLine, kWindows, 1,
         "is not UTF-8 text"},
        {"a stray continuation byte", "a\nb\n\x80\n", kLine, kWindows, 3, "is not UTF-8 text"},
        {"an overlong form", "\xC0\xAF\n", kLine, kWindows, 1, "is not UTF-8 text"},
        // UTF-16 without its byte-order mark has NULs in its lines.
        {"UTF-16 without a byte-order mark", Utf16(u"pump\n", false).substr(2), kLine, kPosix, 1,
         "holds a NUL byte"},
        {"a NUL in a line", "a\nb\0c\n"s, kLine, kWindows, 2, "holds a NUL byte"},
        {"UTF-16 cut in the middle of a character", Utf16(u"a\nb\nc", false) + "x", kLine, kWindows,
         3, "in the middle of a UTF-16 character"},
        {"a lone surrogate under POSIX", Utf16(u"a\n\xD800z\n", false), kLine, kPosix, 2,
         "half of a UTF-16 character pair"},
        // NTFS names may hold a lone surrogate: its three-byte form names it.
        {"a lone surrogate under Windows", Utf16(u"a\n\xD800z\n", false), kLine, kWindows, 0, ""},
        {"the three-byte form of a lone surrogate", "a\n\xED\xA0\x80z\n", kLine, kWindows, 0, ""},
        // The longest path the system takes, and one byte or unit more.
        {"the longest POSIX path", longest + "\n", kLine, kPosix, 0, ""},
        {"a POSIX path too long", "a\n" + longest + "x\n", kLine, kPosix, 2, "longer than 4095"},
        {"a comment too long", "#" + longest + "\n", kLine, kPosix, 1, "longer than 4095"},
        {"an entry too long", "a\0"s + longest + "x", kNul, kPosix, 2, "longer than 4095"},
        {"the longest Windows path",
         std::string(talvxml::kMostWindowsPathUnits / 3, 'x') +
             std::string(talvxml::kMostWindowsPathUnits - talvxml::kMostWindowsPathUnits / 3, 'y') +
             "\n",
         kLine, kWindows, 0, ""},
        {"a Windows path too long", std::string(talvxml::kMostWindowsPathUnits + 1, 'x'), kLine,
         kWindows, 1, "longer than 32767"},
        // In units, not bytes: 12,000 three-byte characters are 36,000 bytes but 12,000 units.
        {"a long Windows path of three-byte characters",
         [] {
             std::string s;
             for (int i = 0; i < 12000; ++i) s += "\xE8\xBB\xB8";
             return s;
         }(),
         kLine, kWindows, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ListDecoding decoding = DecodeList(row.bytes, row.separator, row.rules);
        if (row.line == 0) {
            EXPECT_TRUE(decoding.ok()) << decoding.problem << " on line " << decoding.problemLine;
            continue;
        }
        EXPECT_FALSE(decoding.ok());
        EXPECT_TRUE(decoding.entries.empty()) << "nothing is taken from a list refused";
        EXPECT_EQ(decoding.problemLine, row.line);
        EXPECT_NE(decoding.problem.find(row.reason), std::string::npos) << decoding.problem;
    }
}

TEST(ListFile, AListPastItsBoundsIsRefusedWhereItPassesThem) {
    // The bounds a list is read with.
    EXPECT_EQ(talvxml::ListBounds().mostBytes, std::size_t{64} << 20);
    EXPECT_EQ(talvxml::ListBounds().mostEntries, std::size_t{1} << 20);

    // One entry more than a list may name; comments and empty lines are no entries.
    const talvxml::ListBounds three{1000, 3};
    ListDecoding decoding = DecodeList("a\n# b\n\nc\nd\ne\n", kLine, kPosix, three);
    EXPECT_EQ(decoding.problemLine, 6u);
    EXPECT_NE(decoding.problem.find("one folder more than a list may name (3)"), std::string::npos)
        << decoding.problem;
    EXPECT_TRUE(decoding.entries.empty());
    EXPECT_TRUE(DecodeList("a\n# b\n\nc\nd\n", kLine, kPosix, three).ok());

    // Larger than a list may be (as /dev/zero or `yes |` would make it): refused on the line the
    // bound falls in, in UTF-8 and in UTF-16.
    const talvxml::ListBounds small{20, 100};
    for (const PathRules rules : {kPosix, kWindows}) {
        decoding = DecodeList("pump\nvalve\ngearbox\nshaft\n", kLine, rules, small);
        EXPECT_EQ(decoding.problemLine, 4u);
        EXPECT_NE(decoding.problem.find("larger than 20 bytes"), std::string::npos)
            << decoding.problem;
        EXPECT_TRUE(decoding.entries.empty());
        EXPECT_TRUE(DecodeList("pump\nvalve\ngearbox\n", kLine, rules, small).ok());
        decoding = DecodeList(Utf16(u"a\nb\nc\nd\ne\n", false), kLine, rules, small);
        EXPECT_EQ(decoding.problemLine, 5u) << decoding.problem;
        // A line that is wrong before the bound is named first.
        EXPECT_EQ(DecodeList("pump\n\0valve\ngearbox\nshaft\n"s, kLine, rules, small).problemLine,
                  2u);
    }
    // /dev/zero read as a NUL-separated list: empty entries up to the bound.
    EXPECT_EQ(DecodeList(std::string(64, '\0'), kNul, kPosix, small).problemLine, 21u);
}

TEST(ListFile, TheFolderNameOfAnEntry) {
    const struct {
        const char* folder;
        const char* posix;   // the name under POSIX rules
        const char* windows; // under Windows rules
    } rows[] = {
        {"cat/pump", "pump", "pump"},
        {"cat/pump/", "pump", "pump"},
        {"cat/pump//", "pump", "pump"},
        {"pump", "pump", "pump"},
        {"A\\Pump\\", "A\\Pump\\", "Pump"},
        {"cat\\pump", "cat\\pump", "pump"},
        {"C:pump", "C:pump", "pump"},
        {"C:", "C:", ""},
        {"C:\\", "C:\\", ""},
        {"C:/", "C:", ""},
        {"\\\\?\\C:\\", "\\\\?\\C:\\", ""},
        {"\\\\?\\C:\\cat\\pump", "\\\\?\\C:\\cat\\pump", "pump"},
        {"\\\\server\\share", "\\\\server\\share", "share"},
        {"\\\\?\\", "\\\\?\\", ""},
        {"/", "", ""},
        {"", "", ""},
        {".", "", ""},
        {"..", "", ""},
        {"cat/..", "", ""},
        {"cat/.", "", ""},
        {" lead and trail ", " lead and trail ", " lead and trail "},
        {"cat/dot.", "dot.", "dot."},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ListEntryName(row.folder, kPosix), row.posix) << row.folder;
        EXPECT_EQ(ListEntryName(row.folder, kWindows), row.windows) << row.folder;
    }
}

} // namespace
