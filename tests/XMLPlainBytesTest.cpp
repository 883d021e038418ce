// The writer's scan of its input: the vector version and its scalar twin give the same count for
// every input, and both match the rules written out here once more, byte by byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "HostileText.h"
#include "XMLPlainBytes.h"

namespace {

using talvxml::xml::ByteContext;
using talvxml::xml::PlainPrefix;
using talvxml::xml::PlainPrefixScalar;
using talvxml::xml::PlainPrefixVector;

constexpr ByteContext kContexts[] = {ByteContext::kText, ByteContext::kAttributeValue,
                                     ByteContext::kName, ByteContext::kTextAndValue};

// The rules, as a reader of the writer's documentation would put them.
bool StandsAsItIs(unsigned char c, ByteContext context, bool first) {
    switch (context) {
    case ByteContext::kText:
        return c != '&' && c != '<' && c != '>' && c != 0xEF &&
               (c >= 0x20 || c == '\t' || c == '\n');
    case ByteContext::kAttributeValue:
        return c != '&' && c != '<' && c != '"' && c != 0xEF && c >= 0x20;
    case ByteContext::kName: {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        return first ? letter : letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    case ByteContext::kTextAndValue:
        return StandsAsItIs(c, ByteContext::kText, first) &&
               StandsAsItIs(c, ByteContext::kAttributeValue, first);
    }
    return false;
}

std::size_t Expected(std::string_view bytes, ByteContext context) {
    std::size_t i = 0;
    while (i < bytes.size() &&
           StandsAsItIs(static_cast<unsigned char>(bytes[i]), context, i == 0)) {
        ++i;
    }
    return i;
}

// All three give the rules' count for `bytes`, also when they are the end of a larger buffer
// (a read past the end would show under AddressSanitizer).
void ExpectAllAgree(const std::string& bytes) {
    const std::vector<char> exact(bytes.begin(), bytes.end()); // no NUL after the bytes
    const std::string_view view(exact.data(), exact.size());
    for (const ByteContext context : kContexts) {
        const std::size_t expected = Expected(view, context);
        ASSERT_EQ(PlainPrefixScalar(view, context), expected)
            << "scalar, context " << static_cast<int>(context) << ", \"" << bytes << '"';
        ASSERT_EQ(PlainPrefixVector(view, context), expected)
            << "vector, context " << static_cast<int>(context) << ", \"" << bytes << '"';
        ASSERT_EQ(PlainPrefix(view, context), expected);
    }
}

TEST(XMLPlainBytes, EveryByteValueAtEveryPlaceOfShortAndLongInputs) {
    // Lengths around the vector width and its multiples; the one byte that differs stands at
    // each place in turn.
    for (const std::size_t size :
         {1U, 2U, 3U, 4U, 5U, 7U, 8U, 9U, 15U, 16U, 17U, 18U, 31U, 32U, 33U, 47U, 48U, 49U}) {
        for (std::size_t at = 0; at < size; ++at) {
            for (int c = 0; c < 256; ++c) {
                std::string bytes(size, 'a');
                bytes[at] = static_cast<char>(c);
                ExpectAllAgree(bytes);
            }
        }
    }
    ExpectAllAgree("");
}

TEST(XMLPlainBytes, RandomInputsOfMarkupControlsAndMultiByteCharacters) {
    std::mt19937 random(13);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const std::size_t count = random() % 24;
        for (std::size_t i = 0; i < count; ++i) {
            bytes += talvxml::test::kHostilePieces[random() % talvxml::test::kHostilePieceCount];
        }
        ExpectAllAgree(bytes);
    }
}

} // namespace
