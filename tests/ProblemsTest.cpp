// Problem texts: always one line, cut to a bounded length, and valid JSON whatever they quote.
#include <gtest/gtest.h>

#include <string>

#include "Problems.h"

namespace {

using talvxml::verify::JsonString;
using talvxml::verify::OneLine;
using talvxml::verify::ProblemSink;
using talvxml::verify::Quoted;

TEST(Problems, AreOneLineWithControlCharactersEscaped) {
    const struct {
        std::string text, line;
    } cases[] = {
        {"plain text", "plain text"},
        // The rule the command line prints outside text by: each byte as "\xNN".
        {"two\nlines\r\n\ttab", "two\\x0Alines\\x0D\\x0A\\x09tab"},
        {"escape \x1b[2J and DEL \x7f", "escape \\x1B[2J and DEL \\x7F"},
        {"C1 \xC2\x9B and NEL \xC2\x85", "C1 \\xC2\\x9B and NEL \\xC2\\x85"},
        {"separators \xE2\x80\xA8 \xE2\x80\xA9", "separators \\xE2\\x80\\xA8 \\xE2\\x80\\xA9"},
        // Invisible marks that turn or hide the rest of a line.
        {"evil\xE2\x80\xAEgnp.shape3d", "evil\\xE2\\x80\\xAEgnp.shape3d"},
        {"zero\xE2\x80\x8Bwidth \xEF\xBB\xBF \xE2\x81\xA6isolate \xD8\x9C",
         "zero\\xE2\\x80\\x8Bwidth \\xEF\\xBB\\xBF \\xE2\\x81\\xA6isolate \\xD8\\x9C"},
        {"K\xC3\xBChlwasser \xE2\x82\xAC", "K\xC3\xBChlwasser \xE2\x82\xAC"}, // kept
        {"bytes \xFF\xFE kept", "bytes \\xFF\\xFE kept"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}

TEST(Problems, AreCutAtACharacterBoundary) {
    const std::string text =
        std::string(10, 'a') + "\xE2\x82\xAC\xE2\x82\xAC" + std::string(10, 'b');
    // The limit counts bytes and includes the ellipsis: 15 less its 3 leaves 12, but the first
    // euro sign would end at byte 13, so the cut falls back to 10.
    const std::string cut = OneLine(text, 15);
    EXPECT_EQ(cut, std::string(10, 'a') + "\xE2\x80\xA6"); // the euro sign does not fit whole
    EXPECT_EQ(OneLine(text, 100), text);
    EXPECT_LE(OneLine(std::string(100000, 'x')).size(), talvxml::verify::kMessageLimit);
}

TEST(Problems, QuoteLongValuesWithTheirLength) {
    EXPECT_EQ(Quoted("ID_7"), "'ID_7'");
    // The ellipsis stands inside the quotes and the length of the whole value outside, so a cut
    // value cannot pass for a complete one.
    const std::string quoted = Quoted(std::string(1000, '7'));
    EXPECT_EQ(quoted, "'" + std::string(200, '7') + "\xE2\x80\xA6' (1000 bytes)");
}

TEST(Problems, AreValidJsonStrings) {
    EXPECT_EQ(JsonString("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
    EXPECT_EQ(JsonString("\n\r\t\x01\x1f\x7f"), "\"\\n\\r\\t\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(JsonString("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA7"),
              "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\xA7\"");
    // Bytes that are not UTF-8: a stray byte, an overlong form, a surrogate, a cut sequence.
    EXPECT_EQ(JsonString("\xFF|\xC0\xAF|\xED\xA0\x80|\xE2\x82"),
              "\"\\ufffd|\\ufffd\\ufffd|\\ufffd\\ufffd\\ufffd|\\ufffd\\ufffd\"");
}

TEST(Problems, AreKeptUpToTheLimitInTheOrderOfTheDocument) {
    ProblemSink sink(3);
    sink.Add(0, "", "whole document");
    sink.Add(30, "/a", "third");
    sink.Add(10, "/b", "first\nline");
    sink.Add(20, "/c", "not kept");
    EXPECT_FALSE(sink.Keeps());
    EXPECT_EQ(sink.Count(), 4u);
    talvxml::VerifyReport report;
    sink.MoveInto(report);
    ASSERT_EQ(report.problems.size(), 3u);
    EXPECT_EQ(report.problems[0].ToString(), "line 10, /b: first\\x0Aline");
    EXPECT_EQ(report.problems[1].ToString(), "line 30, /a: third");
    EXPECT_EQ(report.problems[2].ToString(), "whole document");
    EXPECT_EQ(report.omitted, 1u);
    EXPECT_FALSE(report.ok());
}

} // namespace
