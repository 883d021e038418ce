// The platform string: the contracts the conversion run relies on.
#include "OXEUnicodeString.h"

#include <gtest/gtest.h>

TEST(OXEUnicodeString, SubStringStaysInsideTheString) {
    const OXEUnicodeString name("pump.csv");
    EXPECT_EQ(name.SubString(name.GetLengthInChar() - 3, 3).View(), "csv");
    EXPECT_EQ(name.SubString(0, name.GetLengthInChar() - 8).View(), "");
    EXPECT_EQ(OXEUnicodeString("ab").SubString(-1, 3).View(), "ab");
}
