// The list of strings: 1-based positions, removal during a forward scan, checked against a vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OXEListValOXEUnicodeString.h"

namespace {

// Copies the texts out, so a snapshot taken before a change can be compared with the list after
// it.
std::vector<std::string> Contents(const OXEListValOXEUnicodeString& list) {
    std::vector<std::string> out;
    for (int i = 1; i <= list.Size(); ++i) out.emplace_back(list[i].View());
    return out;
}

// The narrow forms of the entries, as the folder gave them.
std::vector<std::string> NarrowContents(const OXEListValOXEUnicodeString& list) {
    std::vector<std::string> out;
    for (int i = 1; i <= list.Size(); ++i) out.emplace_back(list[i].NarrowView());
    return out;
}

// A name like a folder's: short or long (past a string's own room, then it lives in the list's
// arena), ASCII, with multi-byte characters, or bytes that are not UTF-8.
std::string RandomName(std::mt19937& random, int serial) {
    static const char* const pieces[] = {"flange_",      "x",    "\xC3\xA9",
                                         "\xE2\x82\xAC", "\xE9", ".shape3d"};
    // The serial comes first and no piece starts with a digit, so names made with different
    // serials differ.
    std::string name = std::to_string(serial);
    // Adds 0 to 11 pieces of at most 8 bytes, so a name may be just its number or run to more than
    // 80 bytes.
    for (auto count = random() % 12; count > 0; --count) name += pieces[random() % 6];
    return name;
}

OXEListValOXEUnicodeString ListOf(const std::vector<std::string>& values) {
    OXEListValOXEUnicodeString list;
    for (const std::string& v : values) list.Append(OXEUnicodeString(v));
    return list;
}

TEST(OXEListValOXEUnicodeString, RemovePositionMovesLaterEntriesDown) {
    OXEListValOXEUnicodeString list = ListOf({"a.product", "b.txt", "c.shape3d"});
    ASSERT_EQ(list.Size(), 3);
    EXPECT_GE(list.RemovePosition(2), 0);
    EXPECT_EQ(list.Size(), 2);
    EXPECT_EQ(list[1].View(), "a.product");
    EXPECT_EQ(list[2].View(), "c.shape3d");

    EXPECT_GE(list.RemovePosition(1), 0);
    EXPECT_EQ(Contents(list), std::vector<std::string>{"c.shape3d"});
    EXPECT_GE(list.RemovePosition(1), 0);
    EXPECT_EQ(list.Size(), 0);
}

TEST(OXEListValOXEUnicodeString, EntriesAreReturnedByReference) {
    OXEListValOXEUnicodeString list = ListOf({"a", "b", "c", "d"});
    list.RemovePosition(2); // the gap now stands inside the list
    // Position 2 is now "c", which moved down from 3. Assigning and appending through the returned
    // reference must change the stored entry, not a copy of it.
    list[2] = OXEUnicodeString("C");
    list[3] += OXEUnicodeString("!");
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"a", "C", "d!"}));
    const OXEListValOXEUnicodeString& constant = list;
    // Equal addresses show that the const and the plain operator[] reach the same object.
    EXPECT_EQ(&constant[1], &list[1]);
}

TEST(OXEListValOXEUnicodeString, OutOfRangeRemovalChangesNothing) {
    for (const std::vector<std::string>& start :
         {std::vector<std::string>{}, std::vector<std::string>{"a"},
          std::vector<std::string>{"a", "b", "c"}}) {
        OXEListValOXEUnicodeString list = ListOf(start);
        if (start.size() > 1) { // move the gap inside the list first
            // Turns a, b, c into a, c, b2, so the size is 3 again.
            list.RemovePosition(2);
            list.Append(OXEUnicodeString("b2"));
        }
        const std::vector<std::string> before = Contents(list);
        const int size = list.Size();
        // Positions start at 1, so 0 is already outside. For the empty list size + 1 is 1, which
        // makes even the first position an error.
        for (const int position : {0, -1, -1000, size + 1, size + 2, 1 << 30}) {
            EXPECT_LT(list.RemovePosition(position), 0) << "position " << position;
            EXPECT_EQ(Contents(list), before) << "position " << position;
            EXPECT_EQ(list.Size(), size);
        }
    }
}

TEST(OXEListValOXEUnicodeString, AppendAfterRemovalsGoesAtTheEnd) {
    OXEListValOXEUnicodeString list = ListOf({"1", "2", "3", "4", "5"});
    list.RemovePosition(2);
    list.RemovePosition(3); // "4"
    list.Append(OXEUnicodeString("6"));
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"1", "3", "5", "6"}));
    list.RemovePosition(1);
    list.Append(OXEUnicodeString("7"));
    list.Append(OXEUnicodeString("8"));
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"3", "5", "6", "7", "8"}));
    while (list.Size() > 0) list.RemovePosition(list.Size());
    // The list was emptied from its last position down; it must take new entries at position 1
    // again.
    list.Append(OXEUnicodeString("9"));
    EXPECT_EQ(Contents(list), std::vector<std::string>{"9"});
}

// The run's scan: examine positions 1..n in order, remove the ones `removable` picks, and step
// back after each removal so that the entry that moved up is examined next.
std::vector<std::string> ScanAndRemove(OXEListValOXEUnicodeString& list,
                                       const std::function<bool(const std::string&)>& removable,
                                       std::vector<std::string>& examined) {
    // Kept by hand and lowered with each removal, as the loop's bound. With the old count the loop
    // would read past the end after a removal.
    int count = list.Size();
    for (int i = 1; i <= count; ++i) {
        const std::string name(list[i].NarrowView());
        examined.push_back(name);
        if (removable(name)) {
            EXPECT_GE(list.RemovePosition(i), 0);
            --count;
            // Undoes the loop's ++i. For r, r, k: removing position 1 moves the second r there, i
            // goes to 0 and back to 1, and that r is examined next instead of being skipped.
            --i;
        }
        EXPECT_EQ(list.Size(), count);
    }
    return NarrowContents(list);
}

TEST(OXEListValOXEUnicodeString, ForwardScanWithStepBackExaminesEveryEntryOnce) {
    // Each pattern: 'r' a removable entry, 'k' one that stays.
    const char* patterns[] = {"",        "r",         "k",         "rr",         "rk",
                              "kr",      "kk",        "rrr",       "krrk",       "rkrkr",
                              "kkrrrkk", "rrrrrrrrk", "krrrrrrrr", "rkkkkkkkkr", "krkrkrkrkrk"};
    for (const std::string pattern : patterns) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            // The index makes each name unique, as in r0, k1, r2, so a skipped or repeated entry
            // shows in `examined`.
            names.push_back(std::string(1, pattern[i]) + std::to_string(i));
        }
        OXEListValOXEUnicodeString list = ListOf(names);
        std::vector<std::string> examined;
        const std::vector<std::string> kept = ScanAndRemove(
            list, [](const std::string& n) { return n[0] == 'r'; }, examined);
        std::vector<std::string> expected;
        for (const std::string& n : names) {
            if (n[0] == 'k') expected.push_back(n);
        }
        // Removals must not disturb the scan: the names are seen once each, in their first order,
        // whichever of them go.
        EXPECT_EQ(examined, names) << "pattern " << pattern;
        EXPECT_EQ(kept, expected) << "pattern " << pattern;
    }
}

TEST(OXEListValOXEUnicodeString, MatchesAVectorUnderRandomOperations) {
    // A fixed seed gives the same operations on each run, so a failure can be repeated from its
    // round and step.
    std::mt19937 random(20240611);
    // Strings taken out of lists, kept past the lists' end: they hold bytes of their own.
    std::vector<std::pair<OXEUnicodeString, std::string>> taken;
    for (int round = 0; round < 200; ++round) {
        OXEListValOXEUnicodeString list;
        std::vector<std::string> model;
        int serial = 0;
        const int steps = 1 + static_cast<int>(random() % 120);
        for (int step = 0; step < steps; ++step) {
            // Of 13 values, 0 to 3 append, 4 to 7 remove, 8 overwrites, 9 and 10 scan, 11 sorts
            // and 12 moves an entry out. The last branch gets just 9 and 10 because 11 and 12 are
            // tested before it.
            const auto op = random() % 13;
            // An empty model forces an append, so the branches below can take random() %
            // model.size() without dividing by zero.
            if (op < 2 || model.empty()) {
                const std::string value = "e" + std::to_string(serial++);
                list.Append(OXEUnicodeString(value));
                model.push_back(value);
            } else if (op < 4) {
                const std::string value = RandomName(random, serial++);
                list.AppendName(value);
                model.push_back(value);
            } else if (op == 11) {
                list.SortByNarrowBytes();
                // std::string compares its chars as unsigned bytes, the same order that the list's
                // sort must give.
                std::sort(model.begin(), model.end());
            } else if (op == 12) {
                const int position = 1 + static_cast<int>(random() % model.size());
                const auto index = static_cast<std::size_t>(position - 1);
                taken.emplace_back(std::move(list[position]), model[index]);
                // Moving the string out leaves an empty entry in its place. The list keeps its
                // size, so the model clears the text and does not erase the element.
                model[index].clear();
            } else if (op < 8) {
                const int position = 1 + static_cast<int>(random() % model.size());
                ASSERT_GE(list.RemovePosition(position), 0);
                model.erase(model.begin() + (position - 1));
            } else if (op < 9) {
                const int position = 1 + static_cast<int>(random() % model.size());
                const std::string value = "w" + std::to_string(serial++);
                list[position] = OXEUnicodeString(value);
                model[static_cast<std::size_t>(position - 1)] = value;
            } else {
                // A whole forward scan that removes a random choice of entries.
                const auto mask = static_cast<std::uint32_t>(random());
                std::vector<std::string> examined;
                // Counts the calls of the predicate. The scan asks once for each entry in the
                // first order, so k stays the entry's index in the model even after removals have
                // shifted the positions.
                std::size_t k = 0;
                std::vector<bool> remove;
                for (std::size_t i = 0; i < model.size(); ++i)
                    remove.push_back(((mask >> (i % 32)) & 1U) != 0);
                ScanAndRemove(
                    list, [&](const std::string&) { return remove[k++]; }, examined);
                EXPECT_EQ(examined, model);
                std::vector<std::string> kept;
                for (std::size_t i = 0; i < model.size(); ++i) {
                    if (!remove[i]) kept.push_back(model[i]);
                }
                model = kept;
            }
            ASSERT_EQ(list.Size(), static_cast<int>(model.size()))
                << "round " << round << " step " << step;
            // Compares narrow forms, because some names are not UTF-8 and their text would differ
            // from the model's bytes.
            ASSERT_EQ(NarrowContents(list), model) << "round " << round << " step " << step;
        }
        // Copies of the list hold the same entries, with bytes of their own.
        const OXEListValOXEUnicodeString copy(list);
        // Drops the first list's entries before the copy is read, so a copy that still leaned on
        // their storage would fail.
        list = OXEListValOXEUnicodeString();
        ASSERT_EQ(NarrowContents(copy), model);
    }
    // The lists of all the rounds are gone by now, so these strings can only pass with storage of
    // their own.
    for (const auto& [string, expected] : taken) EXPECT_EQ(string.NarrowView(), expected);
}

TEST(OXEListValOXEUnicodeString, SortsLikeStdStringWhateverTheNamesShare) {
    // Names that share long beginnings, some ending where others go on, with bytes from 0x80,
    // duplicates, and enough of them for the sort's buckets to split several times.
    std::mt19937 random(7);
    // Covers the empty list and the single entry as well as sizes where many names share their
    // first bytes.
    for (const std::size_t count : {0U, 1U, 2U, 25U, 300U, 5000U}) {
        std::vector<std::string> names;
        OXEListValOXEUnicodeString list;
        for (std::size_t i = 0; i < count; ++i) {
            // Half of the names share 20 bytes and the rest start with "c", which is also the
            // first byte of the long beginning. With no bytes added, either one repeats as a
            // duplicate.
            std::string name = random() % 2 == 0 ? "centrifugal_housing_" : "c";
            for (auto length = random() % 30; length > 0; --length) {
                static const char bytes[] = {'a',    'b',    'z',    '0',    '.',
                                             '\x7f', '\x80', '\xC3', '\xA9', '\xFF'};
                // The array has no terminating NUL, so sizeof is the number of bytes to choose
                // from. 0x7F and 0x80 stand on both sides of the point where a signed comparison
                // would turn the order round.
                name += bytes[random() % sizeof bytes];
            }
            names.push_back(name);
            // Mixes entries from both ways of appending in one list, since the sort has to order
            // them together.
            if (random() % 2 == 0) {
                list.AppendName(name);
            } else {
                list.Append(OXEUnicodeString(name));
            }
        }
        list.SortByNarrowBytes();
        std::sort(names.begin(), names.end());
        // Equal names cannot be told apart here, so the check does not ask for a stable sort.
        EXPECT_EQ(NarrowContents(list), names) << count << " names";
    }
}

} // namespace
