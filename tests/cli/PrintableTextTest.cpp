// Outside text in the command line's messages: what a terminal would take as a control is shown as
// "\xNN", and it is the very set of characters that the checker's problem lines escape.
#include <gtest/gtest.h>

#include <string>

#include "Problems.h"
#include "Utf8.h"
#include "output/PrintableText.h"

namespace {

using talvxml::cli::Printable;

TEST(PrintableText, EscapesWhatSteersATerminal) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"pump.product", "pump.product"},
        {"new\nline\ttab", "new\\x0Aline\\x09tab"},
        {"esc \x1b[2J del \x7f", "esc \\x1B[2J del \\x7F"},
        {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},
        {"evil\xE2\x80\xAEgnp.shape3d", "evil\\xE2\\x80\\xAEgnp.shape3d"},
        {"bom \xEF\xBB\xBF", "bom \\xEF\\xBB\\xBF"},
        {"Geh\xC3\xA4use \xC3\x98"
         "40 \xE8\xBB\xB8",
         "Geh\xC3\xA4use \xC3\x98"
         "40 \xE8\xBB\xB8"},
        // Bytes that are not UTF-8: a stray continuation, an overlong form, a surrogate, a cut
        // sequence at the end.
        {"a\x80"
         "b",
         "a\\x80b"},
        {"\xC0\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"shaft\xE2\x82", "shaft\\xE2\\x82"},
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.text;
}

// Every character of the first planes (and the last one): a message line of convert and a
// problem line of verify leave it as it is, or both escape it.
TEST(PrintableText, EscapesTheSameCharactersAsTheCheckersLines) {
    const auto utf8 = [](char32_t c) {
        std::string out;
        talvxml::utf8::Append(c, out);
        return out;
    };
    for (char32_t c = 0; c < 0x10100; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue; // no character
        const std::string text = utf8(c);
        const bool shownAsIs = Printable(text) == text;
        const bool lineAsIs = talvxml::verify::OneLine(text) == text;
        EXPECT_EQ(shownAsIs, lineAsIs) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

} // namespace
