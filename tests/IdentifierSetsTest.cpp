// Identifier shapes and number sets: every shape the schema admits, numbers of any length, and
// membership that holds however the numbers are spread.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "IdentifierSets.h"

namespace {

using talvxml::verify::IdKind;
using talvxml::verify::IsDecimal;
using talvxml::verify::NumberSet;
using talvxml::verify::ParseIdentifier;

// Checks the identifier parser with a table of texts, where a refused text gives IdKind::kNone and
// an empty number, and checks the number set against a plain std::set that takes the same inserts.
// Insert results, size and lookups must agree with that model. Numbers stay decimal strings from
// end to end, so lengths beyond a machine integer are covered too.
TEST(IdentifierSets, KnowTheShapesTheSchemaAdmits) {
    // Sixty digits fit no built-in integer, so a parser that converted the number instead of
    // keeping its text would fail these rows.
    const std::string longNumber(60, '9');
    const struct {
        std::string text;
        IdKind kind;
        std::string number;
    } cases[] = {
        {"ID_0", IdKind::kProduct, "0"},
        {"ID_12", IdKind::kProduct, "12"},
        {"ID_-3", IdKind::kProduct, "-3"},
        {"ID_" + longNumber, IdKind::kProduct, longNumber},
        {"ID_7_Rep3D", IdKind::kRep3D, "7"},
        {"ID_File_9", IdKind::kFile, "9"},
        {"ID_File_" + longNumber, IdKind::kFile, longNumber},
        {"ID_01", IdKind::kNone, ""},
        {"ID_-0", IdKind::kNone, ""},
        {"ID_", IdKind::kNone, ""},
        {"ID_File_", IdKind::kNone, ""},
        {"ID_File_x", IdKind::kNone, ""},
        {"ID_3_Rep3D_Rep3D", IdKind::kNone, ""},
        {"ID_ 3", IdKind::kNone, ""},
        {"id_3", IdKind::kNone, ""},
        {"", IdKind::kNone, ""},
    };
    for (const auto& c : cases) {
        const auto id = ParseIdentifier(c.text);
        EXPECT_EQ(id.kind, c.kind) << c.text;
        EXPECT_EQ(std::string(id.number), c.number) << c.text;
    }
    EXPECT_TRUE(IsDecimal("4096"));
    EXPECT_FALSE(IsDecimal("+1"));
    EXPECT_FALSE(IsDecimal("-"));
}

TEST(IdentifierSets, HoldNumbersHoweverSpread) {
    // Dense numbers from a builder's counter, far ones, descending ones, negative and long ones.
    std::vector<std::string> numbers;
    for (int i = 1000; i < 5000; ++i) numbers.push_back(std::to_string(i));
    // Steps of seven from 999 end at 5, so this run leaves out 0, 998 and 77, which the lookups
    // below need to be absent.
    for (int i = 999; i >= 0; i -= 7) numbers.push_back(std::to_string(i));
    numbers.push_back("123456789012345678");  // 18 digits
    numbers.push_back("1234567890123456789"); // 19 digits
    numbers.push_back(std::string(80, '5'));
    numbers.push_back("-42");
    numbers.push_back(std::to_string(std::uint64_t{1} << 40));
    NumberSet set;
    std::set<std::string> model;
    for (const std::string& n : numbers) {
        // No number occurs twice in the list, so the first insert must report true and the repeat
        // false, without changing the size compared below.
        EXPECT_EQ(set.Insert(n), model.insert(n).second) << n;
        EXPECT_FALSE(set.Insert(n)) << n;
    }
    EXPECT_EQ(set.Size(), model.size());
    // Near misses: 5000 is one past the dense run, 998 lies between 999 and 992, and
    // 12345678901234567 is the 18-digit number without its last digit.
    for (const std::string n : {"5000", "998", "-43", "12345678901234567", "0"}) {
        EXPECT_EQ(set.Contains(n), model.count(n) != 0) << n;
    }

    NumberSet some;
    for (const char* n : {"1000", "4999", "123456789012345678", "-42", "77"}) some.Insert(n);
    std::set<std::string> missing;
    // The descending run passes from 82 to 75, so 77 is the one number of these five that set
    // lacks.
    some.ForEachNotIn(set, [&](const std::string& n) { missing.insert(n); });
    EXPECT_EQ(missing, std::set<std::string>{"77"});
}

} // namespace
