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

TEST(OXEUnicodeStringStorage, KeepsItsCharacterCountThroughEveryChange) {
    // Texts past the string's own room keep their count beside the bytes; every change must
    // leave it right, on both sides of the line and across it.
    const char* pieces[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E", "vq://"};
    std::string text;
    OXEUnicodeString grown;
    for (int i = 0; i < 60; ++i) {
        const char* piece = pieces[i % 5];
        text += piece;
        grown.Append(OXEUnicodeString(piece));
        const OXEUnicodeString fresh(text.c_str());
        ASSERT_EQ(grown.GetLengthInChar(), fresh.GetLengthInChar()) << text;
        ASSERT_EQ(grown.View(), text);

        OXEUnicodeString replaced(grown);
        replaced.ReplaceAll("vq://", "\xC3\xA9");
        std::string expected = text;
        for (std::size_t at = expected.find("vq://"); at != std::string::npos;
             at = expected.find("vq://", at)) {
            expected.replace(at, 5, "\xC3\xA9");
        }
        ASSERT_EQ(replaced.GetLengthInChar(), OXEUnicodeString(expected.c_str()).GetLengthInChar());

        OXEUnicodeString lower(grown);
        lower.ToLower();
        ASSERT_EQ(lower.GetLengthInChar(), fresh.GetLengthInChar());
        const int chars = fresh.GetLengthInChar();
        ASSERT_EQ(grown.SubString(1, chars).GetLengthInChar(), chars - 1);
        ASSERT_EQ(grown.SearchSubString("/", 1, OXESearchBackward),
                  fresh.SearchSubString("/", 1, OXESearchBackward));
    }
}

TEST(OXEUnicodeStringStorage, ANameKeptInAListsArenaBehavesAsAnyString) {
    // Long names that AppendName keeps in the list's arena: read, copied, changed in place and
    // taken out of the list; what was copied or taken keeps its text after the list is gone.
    const std::vector<std::string> names = {
        std::string(24, 'n') + ".shape3d", "centrifugal_pump_housing_0012345.shape3d",
        "Gr\xC3\xB6\xC3\x9F" // NOLINT(bugprone-suspicious-missing-comma): "e" ends the escape
        "e_\xE2\x82\xAC_centrifugal_housing.shape3d",
        std::string(250, 'x'),
        "caf\xE9_centrifugal_pump_housing.shape3d"}; // the last is not UTF-8: copied as usual
    std::vector<OXEUnicodeString> kept;
    std::vector<std::string> keptText;
    {
        OXEListValOXEUnicodeString list;
        for (const std::string& name : names) list.AppendName(name);
        for (int i = 1; i <= list.Size(); ++i) {
            const std::string& name = names[static_cast<std::size_t>(i - 1)];
            const OXEUnicodeString plain(name.c_str());
            OXEUnicodeString& entry = list[i];
            SCOPED_TRACE(name);
            EXPECT_EQ(entry.NarrowView(), name);
            EXPECT_EQ(std::string(entry.ConvertToChar()), name);
            EXPECT_EQ(entry.View(), plain.View());
            EXPECT_EQ(entry.GetLengthInChar(), plain.GetLengthInChar());
            EXPECT_EQ(entry.GetLengthInByte(), plain.GetLengthInByte());
            EXPECT_EQ(entry.SubString(3, 9).View(), plain.SubString(3, 9).View());
            EXPECT_EQ(entry.SearchSubString(".", 1, OXESearchBackward),
                      plain.SearchSubString(".", 1, OXESearchBackward));
            EXPECT_GT(entry.Compare(plain), 0);
            kept.push_back(entry);
            keptText.emplace_back(plain.View());
        }
        // Changes in place copy the bytes first; the arena itself never changes.
        list[1] += OXEUnicodeString("!");
        list[2].ToLower();
        list[3].ReplaceAll("_", "-");
        list[4] = OXEUnicodeString("short");
        EXPECT_EQ(list[1].View(), names[0] + "!");
        EXPECT_EQ(list[2].View(), "centrifugal_pump_housing_0012345.shape3d");
        EXPECT_EQ(list[3].View(),
                  "Gr\xC3\xB6\xC3\x9F"
                  "e-\xE2\x82\xAC-centrifugal-housing.shape3d");
        EXPECT_EQ(list[4].View(), "short");
        OXEUnicodeString taken = std::move(list[5]);
        EXPECT_EQ(taken.NarrowView(), names[4]);
        kept.push_back(std::move(taken));
        keptText.emplace_back(kept.back().View());
        OXEListValOXEUnicodeString again;
        again.AppendName(names[1]);
        OXEUnicodeString movedInto("x");
        movedInto = std::move(again[1]);
        kept.push_back(std::move(movedInto));
        keptText.push_back(names[1]);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].View(), keptText[i]) << i;
}
