// The string's storage: texts of up to 23 bytes live in the object, longer ones on the heap.
// Every operation must give the same text on both sides of that line and when it crosses it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OXEListValOXEUnicodeString.h"
#include "OXEUnicodeString.h"

namespace {

// `size` ASCII letters from `first` on ('a' to 'z' or 'A' to 'Z', round again).
std::string Text(std::size_t size, char first = 'a') {
    const char base = first >= 'a' ? 'a' : 'A';
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += static_cast<char>(
            base + static_cast<int>((static_cast<std::size_t>(first - base) + i) % 26));
    }
    return text;
}

// Lengths around the line between in place and on the heap.
const std::size_t kSizes[] = {0, 1, 15, 16, 22, 23, 24, 25, 47, 48, 200};

} // namespace

TEST(OXEUnicodeStringStorage, KeepsItsTextThroughCopyMoveAndAssignmentAtEveryLength) {
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string text = Text(size);
        OXEUnicodeString original(text.c_str());
        EXPECT_EQ(original.View(), text);
        EXPECT_EQ(std::string(original.CastToCharPtr()), text); // NUL-terminated
        EXPECT_EQ(original.GetLengthInByte(), static_cast<int>(size));

        OXEUnicodeString copy(original);
        OXEUnicodeString moved(std::move(copy));
        EXPECT_EQ(moved.View(), text);
        // A moved-from string is empty.
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        EXPECT_EQ(copy.View(), "");

        for (const std::size_t other : kSizes) {
            OXEUnicodeString target(Text(other, 'A').c_str());
            target = original;
            EXPECT_EQ(target.View(), text) << "assigned over " << other;
            OXEUnicodeString source(original);
            OXEUnicodeString target2(Text(other, 'A').c_str());
            target2 = std::move(source);
            EXPECT_EQ(target2.View(), text) << "moved over " << other;
        }
        OXEUnicodeString self(text.c_str());
        const OXEUnicodeString& alias = self;
        self = alias;
        EXPECT_EQ(self.View(), text);
    }
}

TEST(OXEUnicodeStringStorage, AppendsAcrossTheLineAndOntoItself) {
    for (const std::size_t a : kSizes) {
        for (const std::size_t b : kSizes) {
            OXEUnicodeString s(Text(a).c_str());
            s.Append(OXEUnicodeString(Text(b, 'A').c_str()));
            ASSERT_EQ(s.View(), Text(a) + Text(b, 'A')) << a << " + " << b;
            ASSERT_EQ(std::string(s.CastToCharPtr()).size(), a + b);
        }
        OXEUnicodeString twice(Text(a).c_str());
        twice.Append(twice);
        EXPECT_EQ(twice.View(), Text(a) + Text(a)) << "self-append of " << a;
        twice += twice;
        EXPECT_EQ(twice.View(), Text(a) + Text(a) + Text(a) + Text(a));
    }
    // Growing one byte at a time past the line keeps every earlier byte.
    OXEUnicodeString grown;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const char piece[2] = {static_cast<char>('a' + i % 26), '\0'};
        grown += OXEUnicodeString(piece);
        expected += piece;
        ASSERT_EQ(grown.View(), expected);
    }
}

TEST(OXEUnicodeStringStorage, ChangesInPlaceGiveTheSameTextOnBothSidesOfTheLine) {
    for (const std::size_t size : kSizes) {
        SCOPED_TRACE(size);
        const std::string text = Text(size, 'A');
        OXEUnicodeString lower(text.c_str());
        lower.ToLower();
        EXPECT_EQ(lower.View(), Text(size, 'a'));

        OXEUnicodeString replaced((text + "vq://x").c_str());
        replaced.ReplaceAll("vq://", "Vostr_"); // crosses the line from 22 or 23 bytes
        EXPECT_EQ(replaced.View(), text + "Vostr_x");

        const OXEUnicodeString whole(text.c_str());
        EXPECT_EQ(whole.SubString(0, static_cast<int>(size)).View(), text);
        EXPECT_EQ(whole.SubString(1, 1000).View(), size > 0 ? text.substr(1) : "");
        EXPECT_EQ(whole.GetLengthInChar(), static_cast<int>(size));
        OXEUnicodeString number(text.c_str());
        number.BuildFromNum(-2147483647 - 1, "%d"); // from the heap back into place
        EXPECT_EQ(number.View(), "-2147483648");
    }
}

TEST(OXEUnicodeStringStorage, CountsCharactersOfMultiByteTextAtEveryLength) {
    // "é" is two bytes, "€" three, "𝄞" four: counted once each, also past eight bytes at a time.
    std::string text;
    int chars = 0;
    for (int i = 0; i < 40; ++i) {
        const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
        text += pieces[i % 4];
        ++chars;
        const OXEUnicodeString s(text.c_str());
        ASSERT_EQ(s.GetLengthInChar(), chars) << text;
        ASSERT_EQ(s.GetLengthInByte(), static_cast<int>(text.size()));
        ASSERT_EQ(s.SearchSubString("a", 0, OXESearchBackward), (chars - 1) / 4 * 4);
    }
}

TEST(OXEUnicodeStringStorage, AListKeepsShortAndLongEntriesThroughRemovals) {
    std::vector<OXEUnicodeString> items;
    std::vector<std::string> expected;
    for (int i = 0; i < 60; ++i) {
        const std::string text =
            Text(static_cast<std::size_t>(i % 30), static_cast<char>('a' + i % 20));
        items.emplace_back(text.c_str());
        expected.push_back(text);
    }
    OXEListValOXEUnicodeString list(std::move(items));
    ASSERT_EQ(list.Size(), 60);
    for (int position = 60; position >= 1; position -= 3) {
        list.RemovePosition(position);
        expected.erase(expected.begin() + (position - 1));
    }
    list.Append(OXEUnicodeString(Text(40).c_str()));
    expected.push_back(Text(40));
    ASSERT_EQ(list.Size(), static_cast<int>(expected.size()));
    for (int i = 1; i <= list.Size(); ++i) {
        EXPECT_EQ(list[i].View(), expected[static_cast<std::size_t>(i - 1)]) << i;
    }
}
