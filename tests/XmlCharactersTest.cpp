// The one rule of the characters XML cannot carry (IsUncarriable), and the two that follow it: the
// scan's finder (FindUncarriable, whose answers become findings) and the writer, which puts
// U+FFFD in their place in text and in attribute values. A table of cases written out, then every
// code point.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Utf8.h"
#include "XMLStreamWriter.h"
#include "XmlCharacters.h"

namespace {

using talvxml::FindUncarriable;
using talvxml::IsUncarriable;

const std::string kFFFD = "\xEF\xBF\xBD";

// The UTF-8 bytes of code point `c`.
std::string Utf8(char32_t c) {
    std::string out;
    talvxml::utf8::Append(c, out);
    return out;
}

// What the writer puts between "x" and "y" for "x<c>y", in element content or in an attribute
// value.
std::string WrittenBetween(char32_t c, bool attribute) {
    const std::string text = "x" + Utf8(c) + "y";
    const OXEUnicodeString none;
    StringXMLSink sink;
    XMLStreamWriter writer(sink, 256);
    writer.StartElement("R", none, none);
    if (attribute) {
        writer.AddAttribute("v", OXEUnicodeString(text.data(), text.size()), none, none);
    } else {
        writer.WriteText(OXEUnicodeString(text.data(), text.size()));
    }
    writer.EndElement();
    EXPECT_EQ(writer.Finish(), 0);
    const std::size_t x = sink.text.find(attribute ? "\"x" : ">x");
    const std::size_t y = sink.text.rfind(attribute ? "y\"" : "y<");
    if (x == std::string::npos || y == std::string::npos || y < x + 2) return "(no x...y)";
    return sink.text.substr(x + 2, y - x - 2);
}

// The finder's and the writer's answers for `c` against the rule's.
void ExpectAgreement(char32_t c, bool uncarriable) {
    SCOPED_TRACE("U+" + std::to_string(static_cast<unsigned long>(c)) + " (decimal)");
    EXPECT_EQ(IsUncarriable(c), uncarriable);
    const std::string text = "ab" + Utf8(c) + "cd";
    const talvxml::UncarriableCharacter found = FindUncarriable(text);
    EXPECT_EQ(static_cast<bool>(found), uncarriable);
    if (found) {
        EXPECT_EQ(found.offset, 2U);
        EXPECT_EQ(found.codePoint, c);
    }
    for (const bool attribute : {false, true}) {
        const std::string between = WrittenBetween(c, attribute);
        EXPECT_EQ(between == kFFFD && c != 0xFFFD, uncarriable)
            << (attribute ? "attribute value: " : "text: ") << between;
    }
}

struct Case {
    const char* what;
    char32_t codePoint;
    bool uncarriable;
};

constexpr Case kCases[] = {
    {"NUL", 0x00, true},
    {"SOH", 0x01, true},
    {"backspace", 0x08, true},
    {"TAB", 0x09, false},
    {"LF", 0x0A, false},
    {"vertical tab", 0x0B, true},
    {"form feed", 0x0C, true},
    {"CR", 0x0D, false},
    {"shift out", 0x0E, true},
    {"unit separator", 0x1F, true},
    {"space", 0x20, false},
    {"ampersand", '&', false},
    {"less-than", '<', false},
    {"quotation mark", '"', false},
    {"DEL", 0x7F, false},
    {"C1 control NEL", 0x85, false},
    {"C1 control APC", 0x9F, false},
    {"last before the surrogates", 0xD7FF, false},
    {"first after the surrogates", 0xE000, false},
    {"first with lead byte 0xEF", 0xF000, false},
    {"noncharacter U+FDD0", 0xFDD0, false},
    {"byte order mark", 0xFEFF, false},
    {"U+FFFC", 0xFFFC, false},
    {"replacement character", 0xFFFD, false},
    {"U+FFFE", 0xFFFE, true},
    {"U+FFFF", 0xFFFF, true},
    {"first of four bytes", 0x10000, false},
    {"U+1FFFE", 0x1FFFE, false},
    {"last code point", 0x10FFFF, false},
};

TEST(XmlCharacters, TheRuleTheFinderAndTheWriterAgreeOnEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ExpectAgreement(c.codePoint, c.uncarriable);
    }
}

// The finder for every code point. The writer for every code point whose bytes the writer or the
// finder look at more closely (those below 0x20 and the lead byte 0xEF, that is ASCII and U+F000
// to U+FFFF) and the first and last code point of each other length of UTF-8: every other code
// point is written as its bytes.
TEST(XmlCharacters, TheFinderAndTheWriterFollowTheRuleForEveryCodePoint) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string text = Utf8(c);
        if (static_cast<bool>(FindUncarriable(text)) != IsUncarriable(c)) {
            ADD_FAILURE() << "the finder and the rule differ at U+" << std::hex
                          << static_cast<unsigned long>(c);
        }
    }
    const auto checkWriter = [](char32_t c) {
        for (const bool attribute : {false, true}) {
            const std::string between = WrittenBetween(c, attribute);
            if ((between == kFFFD && c != 0xFFFD) != IsUncarriable(c)) {
                ADD_FAILURE() << "the writer and the rule differ at U+" << std::hex
                              << static_cast<unsigned long>(c) << (attribute ? " (value)" : "");
            }
        }
    };
    for (char32_t c = 0; c < 0x80; ++c) checkWriter(c);
    for (char32_t c = 0xF000; c <= 0xFFFF; ++c) checkWriter(c);
    for (const char32_t c : {0x80U, 0x7FFU, 0x800U, 0xEFFFU, 0x10000U, 0x10FFFFU}) checkWriter(c);
}

TEST(XmlCharacters, TheFinderFindsTheFirstAtEveryPlaceOfShortAndLongTexts) {
    // The finder looks at eight bytes at a time and at the eight that end a text: one character
    // it must find, or a lookalike it must pass over (U+FFFD and U+FEFF start with 0xEF too),
    // at every place of texts around those widths.
    struct Piece {
        const char* bytes;
        char32_t codePoint; // 0: carriable
    };
    constexpr Piece kPieces[] = {{"\x01", 0x01},
                                 {"\x1F", 0x1F},
                                 {"\xEF\xBF\xBE", 0xFFFE},
                                 {"\xEF\xBF\xBF", 0xFFFF},
                                 {"\xEF\xBF\xBD", 0},
                                 {"\xEF\xBB\xBF", 0},
                                 {"\t", 0}};
    for (std::size_t size = 0; size <= 40; ++size) {
        for (const char filler : {'a', '\n'}) {
            EXPECT_FALSE(FindUncarriable(std::string(size, filler)));
            for (std::size_t at = 0; at <= size; ++at) {
                for (const Piece& piece : kPieces) {
                    const std::string text = std::string(at, filler) + piece.bytes +
                                             std::string(size - at, filler) + "\x02";
                    const talvxml::UncarriableCharacter found =
                        FindUncarriable(std::string_view(text).substr(0, text.size() - 1));
                    SCOPED_TRACE("size " + std::to_string(size) + ", at " + std::to_string(at));
                    if (piece.codePoint == 0) {
                        EXPECT_FALSE(found) << piece.bytes;
                    } else {
                        ASSERT_TRUE(found);
                        EXPECT_EQ(found.offset, at);
                        EXPECT_EQ(found.codePoint, piece.codePoint);
                    }
                }
            }
        }
    }
}

} // namespace
