// The platform string: the contracts the conversion run relies on.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>

#include "OXEUnicodeString.h"
#include "TestSupport.h"

namespace {

using talvxml::test::TempDir;

// In "pump.csv", 8 characters long, the start 8 - 3 = 5 gives the suffix "csv", and the length 8 -
// 8 = 0 gives the empty string. For "ab" the same suffix arithmetic would start at -1: the start
// moves to 0, and the length 3 is cut at the end of the text, so the whole name comes back.
TEST(OXEUnicodeString, SubStringStaysInsideTheString) {
    const OXEUnicodeString name("pump.csv");
    EXPECT_EQ(name.SubString(name.GetLengthInChar() - 3, 3).View(), "csv");
    EXPECT_EQ(name.SubString(0, name.GetLengthInChar() - 8).View(), "");
    EXPECT_EQ(OXEUnicodeString("ab").SubString(-1, 3).View(), "ab");
}

// One row of the range table. The texts are NUL-terminated UTF-8 bytes, while `start` and `length`
// count code points, so the numbers in a row do not match byte offsets once a character takes more
// than one byte.
struct SubStringCase {
    const char* text;
    int start;
    int length;
    const char* expected;
};

// A negative start is moved to 0 without shortening the length: start -2 with length 3 gives
// "abc", not the one character that would be left if the range were cut on the left. The INT_MIN
// and INT_MAX rows hold the same rule at the limits of int.
TEST(OXEUnicodeString, SubStringClampsEveryRange) {
    const SubStringCase cases[] = {
        {"abcdef", 0, 3, "abc"},
        {"abcdef", 2, 2, "cd"},
        {"abcdef", 4, 10, "ef"},  // range past the end stops there
        {"abcdef", 6, 3, ""},     // start at the end
        {"abcdef", 9, 3, ""},     // start past the end
        {"abcdef", -2, 3, "abc"}, // a start below 0 counts as 0
        {"abcdef", -100, 100, "abcdef"},
        {"abcdef", 1, 0, ""}, // a length below 1 gives the empty string
        {"abcdef", 1, -5, ""},
        {"abcdef", 0, INT_MAX, "abcdef"},
        {"abcdef", INT_MIN, 2, "ab"},
        {"", 0, 3, ""},
        {"", -3, 3, ""},
        {"ab", -1, 3, "ab"}, // suffix of a name shorter than three characters
        {"a", 1 - 3, 3, "a"},
        {"pump.product", 0, 12 - 8, "pump"},
        {"x.product", 0, 9 - 8, "x"},
        {"a.prt", 0, 5 - 8, ""}, // eight characters or fewer: empty part name
        {"abcdefgh", 0, 0, ""},
        // Positions and lengths count code points, not bytes.
        {"Gr\xC3\xB6\xC3\x9F"
         "e.csv",
         9 - 3, 3, "csv"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e.csv",
         0, 4, "Gr\xC3\xB6\xC3\x9F"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e.csv",
         2, 1, "\xC3\xB6"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80z", 1, 5, "\xF0\x9F\x98\x80z"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80z", -1, 1, "\xE2\x82\xAC"},
    };
    for (const SubStringCase& c : cases) {
        const OXEUnicodeString text(c.text);
        const OXEUnicodeString part = text.SubString(c.start, c.length);
        EXPECT_EQ(part.View(), c.expected)
            << '"' << c.text << "\".SubString(" << c.start << ", " << c.length << ")";
        // The result is a separate string. The source must read the same after the call, which can
        // be compared with the input directly because the rows are valid UTF-8 and are stored
        // unchanged.
        EXPECT_EQ(text.View(), c.text) << "SubString changed its string";
    }
}

// The result is the reverse of strcmp's habit: 0 means different, so a caller that tests for 0 to
// find equal text gets the opposite answer. It also carries no order, since "txt" against "csv"
// gives 0 in both directions.
TEST(OXEUnicodeString, CompareIsPositiveForEqualTextAndZeroOtherwise) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"csv", "csv", true},        {"", "", true},
        {"txt", "csv", false},       {"uct", "UCT", false}, // case-sensitive
        {"csv", "csv ", false},      {"\"Name\"", "\"Name\"", true},
        {"\"Name\"", "Name", false}, {"\"Name\" ", "\"Name\"", false},
        {"\xC3\xA9", "e", false},    {"\xC3\xA9", "\xC3\xA9", true},
        {"\xC3\xA9", "\xE9", true}, // Windows-1252 é reads as the same character
    };
    for (const auto& c : cases) {
        const OXEUnicodeString a(c.a);
        const OXEUnicodeString b(c.b);
        // Both directions are compared because the answer must not depend on which side is which.
        // In the last row one side was given as two UTF-8 bytes and the other as one Windows-1252
        // byte, so the comparison has to use the decoded text and not the original bytes.
        if (c.equal) {
            EXPECT_GT(a.Compare(b), 0) << '"' << c.a << "\" vs \"" << c.b << '"';
            EXPECT_GT(b.Compare(a), 0) << '"' << c.b << "\" vs \"" << c.a << '"';
        } else {
            EXPECT_EQ(a.Compare(b), 0) << '"' << c.a << "\" vs \"" << c.b << '"';
            EXPECT_EQ(b.Compare(a), 0) << '"' << c.b << "\" vs \"" << c.a << '"';
        }
    }
}

// In a backward search the start is the lowest position that may match, not the place where the
// search sets out. "a.b.c" from 1 gives 3, the last dot, and ".hidden" from 1 gives -1, because
// its only dot is at 0. A name that begins with a dot is thus not taken for a bare extension.
TEST(OXEUnicodeString, SearchBackwardFromOneFindsTheLastDotAfterTheFirstCharacter) {
    const struct {
        const char* name;
        // Zero-based position in code points, or -1 if there is no match. The last row has one
        // emoji, a dot, one emoji and a dot, so the last dot is at 3 although it is the tenth
        // byte.
        int expected;
    } cases[] = {
        {"a.b.c", 3},
        {"name.", 4},
        {".hidden", -1}, // a dot in the first position does not count
        {"..", 1},
        {".a.b", 2},
        {"noextension", -1},
        {"", -1},
        {".", -1},
        {"pump.csv", 4}, // four letters, a dot, three letters
        {"shaft.shape3d", 5},
        {"a..b", 2},
        {"Gr\xC3\xB6\xC3\x9F"
         "e.csv",
         5}, // counted in code points
        {"\xF0\x9F\x98\x80.\xF0\x9F\x98\x80.x", 3},
    };
    const OXEUnicodeString dot(".");
    for (const auto& c : cases) {
        EXPECT_EQ(OXEUnicodeString(c.name).SearchSubString(dot, 1, OXESearchBackward), c.expected)
            << '"' << c.name << '"';
    }
    // Forward, the first match at or after the start wins, and the start position itself counts:
    // the dot at 1 is found, not the one at 3.
    EXPECT_EQ(OXEUnicodeString("a.b.c").SearchSubString(dot, 1, OXESearchForward), 1);
    EXPECT_EQ(OXEUnicodeString(".a").SearchSubString(dot, 0, OXESearchForward), 0);
    // From 4 on only "c" is left; the dots at 1 and 3 lie before the start, so nothing is found.
    EXPECT_EQ(OXEUnicodeString("a.b.c").SearchSubString(dot, 4, OXESearchBackward), -1);
    // For a longer search text the result is where the match begins: "b.c" covers positions 2 to 4
    // and gives 2.
    EXPECT_EQ(OXEUnicodeString("a.b.c").SearchSubString("b.c", 1, OXESearchBackward), 2);
}

// Both lengths describe the stored UTF-8 text, not the bytes passed in. The last row goes in as 3
// bytes, but each \xE9 becomes two bytes, so the byte length is 2 + 1 + 2 = 5.
TEST(OXEUnicodeString, LengthsCountCodePointsAndBytes) {
    const struct {
        const char* text;
        int chars;
        int bytes;
    } cases[] = {
        {"", 0, 0},
        {"pump.csv", 8, 8},
        {"\xC3\xA9", 1, 2},         // é
        {"\xE2\x82\xAC", 1, 3},     // €
        {"\xF0\x9F\x98\x80", 1, 4}, // U+1F600
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         5, 7},
        {"a\xE2\x82\xAC"
         "b\xF0\x9F\x98\x80",
         4, 9},
        {"\xE9t\xE9", 3, 5}, // Windows-1252 bytes: stored as UTF-8
    };
    for (const auto& c : cases) {
        const OXEUnicodeString text(c.text);
        EXPECT_EQ(text.GetLengthInChar(), c.chars) << '"' << c.text << '"';
        EXPECT_EQ(text.GetLengthInByte(), c.bytes) << '"' << c.text << '"';
        // std::string reads up to the first NUL, so an equal size shows that the pointer's text
        // ends right after the content and has no NUL earlier.
        EXPECT_EQ(std::string(text.CastToCharPtr()).size(), static_cast<std::size_t>(c.bytes));
    }
    // The explicit length 3 is needed, as a std::string made from the literal alone would stop
    // after "a". The NUL counts as a character in both lengths, so the measure by pointer used in
    // the loop would give 1 here and is left out.
    const OXEUnicodeString withNul(std::string("a\0b", 3));
    EXPECT_EQ(withNul.GetLengthInChar(), 3);
    EXPECT_EQ(withNul.GetLengthInByte(), 3);
}

// Narrow text that is not UTF-8 reads as Windows-1252 as a whole, and gives its bytes back.
TEST(OXEUnicodeString, NonUtf8NarrowTextReadsAsWindows1252AndKeepsItsBytes) {
    const struct {
        // The bytes as they come in, which ConvertToChar has to return unchanged.
        std::string narrow;
        std::string text; // UTF-8
    } cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},                                             // €
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // undefined bytes
        {"\x9F", "\xC5\xB8"},                                                 // Ÿ
        {"\xFF", "\xC3\xBF"},                                                 // ÿ
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},                           // curly quotes
        {"\xC3", "\xC3\x83"},                                             // a cut UTF-8 sequence
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                 // an overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                 // an encoded surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}, // above U+10FFFF
        // Valid UTF-8 next to an invalid byte: the whole text is read as Windows-1252.
        {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        // A string can be made from a NUL-terminated pointer, from a pointer with a length, or
        // from a std::string. All three must choose the same encoding and keep the same original
        // bytes, so each row runs through all of them.
        for (const OXEUnicodeString& s :
             {OXEUnicodeString(c.narrow.c_str()),
              OXEUnicodeString(c.narrow.data(), c.narrow.size()), OXEUnicodeString(c.narrow)}) {
            EXPECT_EQ(s.View(), c.text);
            EXPECT_TRUE(talvxml::IsValidUtf8(s.View()));
            EXPECT_EQ(std::string(s.CastToCharPtr()), c.text);
            // The two pointers differ for such text: for "caf\xE9" CastToCharPtr gives five bytes
            // of UTF-8, ConvertToChar the four bytes that came in. Code that needs the name as it
            // was given has to use ConvertToChar.
            EXPECT_EQ(std::string(s.ConvertToChar()), c.narrow);
            // The original bytes must travel with a copy. A copy that took only the UTF-8 text
            // would give back \xC3\xA9 where \xE9 went in.
            const OXEUnicodeString copy = s;
            EXPECT_EQ(std::string(copy.ConvertToChar()), c.narrow);
        }
    }
    // UTF-8 text gives itself back.
    const OXEUnicodeString utf8("caf\xC3\xA9");
    EXPECT_EQ(std::string(utf8.ConvertToChar()), "caf\xC3\xA9");
}

// A POSIX file name is a row of bytes, so a path must reach the system with the bytes the folder
// listing gave. If the joined path gave its UTF-8 text instead, "caf\xE9.csv" would be looked up
// as "caf\xC3\xA9.csv" and not be found.
TEST(OXEUnicodeString, FolderJoinedWithANonUtf8NameOpensTheFile) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: Windows names are UTF-16, never bytes that are not UTF-8";
#else
    TempDir dir;
    const std::string names[] = {"caf\xE9.csv", "\x80\x81.shape3d", "pl\xC3\xA4n.csv",
                                 "\xC3\xA9\xE9.txt"};
    for (const std::string& name : names) {
        // The content repeats the name, so reading it back shows that the right file was opened
        // and not just some file.
        dir.Write(name, "content of " + name);
        const OXEUnicodeString folder(dir.str());
        const OXEUnicodeString entry(name);
        const OXEUnicodeString path = folder + "/" + entry;
        // The joined string keeps two forms: the text stays valid UTF-8 for use in the document,
        // while the bytes checked next need not be.
        EXPECT_TRUE(talvxml::IsValidUtf8(path.View()));
        EXPECT_EQ(std::string(path.ConvertToChar()), dir.str() + "/" + name);
        std::ifstream in(path.ConvertToChar(), std::ios::binary);
        ASSERT_TRUE(in) << "cannot open " << path.ConvertToChar();
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "content of " + name);

        // Append and += keep the original bytes too.
        OXEUnicodeString joined(folder);
        joined.Append(OXEUnicodeString("/"));
        joined += entry;
        EXPECT_EQ(std::string(joined.ConvertToChar()), std::string(path.ConvertToChar()));
    }
#endif
}

// After a match the search goes on behind the inserted text. With "a" to "aa" the text "aa"
// becomes "aaaa"; searching the inserted text again would not end. For "aaa" with "aa" to "b", the
// match at 0 uses two letters, and the single "a" left over stays.
TEST(OXEUnicodeString, ReplaceAllReplacesEveryOccurrenceLeftToRight) {
    const struct {
        const char* text;
        const char* what;
        const char* with;
        const char* expected;
    } cases[] = {
        {"\"Pump\"", "\"", "", "Pump"},
        {"\"a \"big\" pump\"", "\"", "", "a big pump"},
        {"\"\"\"", "\"", "", ""},
        {"no quotes", "\"", "", "no quotes"},
        {"vq://K7", "vq://", "Vostr_", "Vostr_K7"},
        {"vq://a_vq://b", "vq://", "Vostr_", "Vostr_a_Vostr_b"},
        {"aaa", "aa", "b", "ba"},  // left to right, no overlaps
        {"aa", "a", "aa", "aaaa"}, // the replacement is not searched again
        {"a.b", ".", "..", "a..b"},
        {"abc", "", "x", "abc"}, // an empty `what` changes nothing
        {"", "a", "b", ""},
        {"abc", "abc", "", ""},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9", "e", "ete"},
        {"x\xE2\x82\xAC"
         "y",
         "\xE2\x82\xAC", "EUR", "xEURy"},
    };
    for (const auto& c : cases) {
        OXEUnicodeString text(c.text);
        const OXEUnicodeString what(c.what);
        const OXEUnicodeString with(c.with);
        // The text is changed in place, while the two arguments must keep their values, since a
        // caller may use them again for the next text.
        text.ReplaceAll(what, with);
        EXPECT_EQ(text.View(), c.expected)
            << '"' << c.text << "\" '" << c.what << "' -> '" << c.with << "'";
        EXPECT_EQ(what.View(), c.what);
        EXPECT_EQ(with.View(), c.with);
    }
}

// The characters @ and [ stand next to A and Z in ASCII, and ` and { next to a and z, so the mixed
// row shows a letter range that is one too wide. The capital É stays as it is, because only
// single-byte letters are turned.
TEST(OXEUnicodeString, ToLowerTurnsAsciiLettersOnly) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0123456789ABCDEF", "0123456789abcdef"},
        {"9F86D081884C7D65", "9f86d081884c7d65"},
        {"already lower", "already lower"},
        {"MiXeD_Case-@[`{", "mixed_case-@[`{"},
        {"", ""},
        {"\xC3\x89"
         "COLE",
         "\xC3\x89"
         "cole"}, // multi-byte characters stay whole
    };
    for (const auto& c : cases) {
        OXEUnicodeString text(c.text);
        text.ToLower();
        EXPECT_EQ(text.View(), c.expected);
    }
}

// INT_MIN is the delicate row: its positive counterpart does not fit into an int, so a conversion
// that first flips the sign would overflow.
TEST(OXEUnicodeString, BuildFromNumWritesDecimal) {
    const struct {
        int number;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {12, "12"},
        {-1, "-1"},
        {-42, "-42"},
        {1000000, "1000000"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& c : cases) {
        OXEUnicodeString text;
        EXPECT_GE(text.BuildFromNum(c.number, "%d"), 0);
        EXPECT_EQ(text.View(), c.expected);
        // Digits and the minus sign take one byte each, so the byte count of the expected text is
        // also its length in characters.
        EXPECT_EQ(text.GetLengthInChar(), static_cast<int>(std::string(c.expected).size()));
    }
    // The whole content is replaced, original bytes included.
    OXEUnicodeString old("caf\xE9");
    old.BuildFromNum(5, "%d");
    EXPECT_EQ(old.View(), "5");
    // This would still give the old name if only the UTF-8 text were replaced and the kept
    // original bytes were not.
    EXPECT_EQ(std::string(old.ConvertToChar()), "5");
    OXEUnicodeString other("x");
    // A format other than "%d" can be refused: "%x" gives a negative status, so callers have to
    // look at the result before they use the text.
    EXPECT_LT(other.BuildFromNum(5, "%x"), 0);
}

// The + operator builds a new string, while Append and += change their left side. None of them may
// touch the string on the right.
TEST(OXEUnicodeString, AppendAndPlusLeaveTheOtherOperandsUnchanged) {
    const OXEUnicodeString a("ID_");
    const OXEUnicodeString b("File_");
    const OXEUnicodeString sum = a + b;
    EXPECT_EQ(sum.View(), "ID_File_");
    EXPECT_EQ(a.View(), "ID_");
    EXPECT_EQ(b.View(), "File_");

    const OXEUnicodeString withText = a + "12";
    EXPECT_EQ(withText.View(), "ID_12");
    EXPECT_EQ(a.View(), "ID_");

    OXEUnicodeString c("x");
    // Append returns the string itself, not a copy, so that calls can be chained; comparing the
    // addresses tells the two apart.
    OXEUnicodeString& same = c.Append(b);
    EXPECT_EQ(&same, &c);
    EXPECT_EQ(c.View(), "xFile_");
    EXPECT_EQ(b.View(), "File_");
    c += a;
    EXPECT_EQ(c.View(), "xFile_ID_");
    EXPECT_EQ(a.View(), "ID_");

    OXEUnicodeString self("ab");
    // Source and target are one object here, so the text being read grows during the call. The
    // result must be exactly twice the old text, "abab".
    self.Append(self);
    EXPECT_EQ(self.View(), "abab");
    OXEUnicodeString selfNarrow("\xE9");
    // The same holds for the kept original bytes: both forms have to double, to four bytes of
    // UTF-8 and two of Windows-1252.
    selfNarrow += selfNarrow;
    EXPECT_EQ(selfNarrow.View(), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(std::string(selfNarrow.ConvertToChar()), "\xE9\xE9");

    // Copies are independent.
    OXEUnicodeString original("in");
    OXEUnicodeString copy = original;
    copy += OXEUnicodeString("/x");
    EXPECT_EQ(original.View(), "in");
    OXEUnicodeString assigned;
    assigned = original;
    // Here the source changes after the assignment, the other direction from the copy above.
    // Storage shared between the two would show up in one of the checks.
    original += OXEUnicodeString("put");
    EXPECT_EQ(assigned.View(), "in");
}

} // namespace
