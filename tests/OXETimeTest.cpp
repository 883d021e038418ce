// The time value: seconds since the epoch rendered in UTC with the strftime letters.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <random>
#include <string>

#include "OXETime.h"

namespace {

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.0Z";

// Seconds before the epoch must round down to the day. -1 is 23:59:59 of the day before, and
// -86401 is one second before the start of 1969-12-31; division that rounds toward zero would put
// -1 on 1970-01-01.
TEST(OXETime, RendersSecondsInUtc) {
    const struct {
        std::int64_t seconds;
        const char* expected;
    } cases[] = {
        {0, "1970-01-01T00:00:00.0Z"},
        {-1, "1969-12-31T23:59:59.0Z"},
        {1, "1970-01-01T00:00:01.0Z"},
        {59, "1970-01-01T00:00:59.0Z"},
        {86399, "1970-01-01T23:59:59.0Z"},
        {86400, "1970-01-02T00:00:00.0Z"},
        {-86400, "1969-12-31T00:00:00.0Z"},
        {-86401, "1969-12-30T23:59:59.0Z"},
        {INT32_MAX, "2038-01-19T03:14:07.0Z"},
        {INT32_MIN, "1901-12-13T20:45:52.0Z"},
        {1700000000, "2023-11-14T22:13:20.0Z"},
        {951782400, "2000-02-29T00:00:00.0Z"}, // 2000 is a leap year
        {951782400 - 1, "2000-02-28T23:59:59.0Z"},
        {951868800, "2000-03-01T00:00:00.0Z"},
        {4107542399, "2100-02-28T23:59:59.0Z"}, // 2100 is not
        {4107542400, "2100-03-01T00:00:00.0Z"},
        {-2203891200, "1900-03-01T00:00:00.0Z"}, // nor is 1900
        {-2203891201, "1900-02-28T23:59:59.0Z"},
        {1078012800, "2004-02-29T00:00:00.0Z"},
        {-62135596800, "0001-01-01T00:00:00.0Z"}, // four digits, zero-padded
        {253402300799, "9999-12-31T23:59:59.0Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OXETime(c.seconds).ConvertToString(kPattern, 0).View(), c.expected)
            << c.seconds << " seconds";
    }
}

TEST(OXETime, AgreesWithTheCLibraryOverTheWhole32BitRange) {
    std::mt19937_64 random(1970);
    char expected[64];
    for (int i = 0; i < 2000; ++i) {
        // Keeps the low 32 bits of each draw, so negative and positive times are about equally
        // likely.
        const auto seconds = static_cast<std::int32_t>(random());
        const std::time_t t = seconds;
        std::tm utc{};
#ifdef _WIN32
        // Passes over about half of the draws, so fewer than 2000 times are compared here.
        if (seconds < 0) continue; // Windows' C library renders no time before 1970
        ASSERT_EQ(gmtime_s(&utc, &t), 0);
#else
        ASSERT_NE(gmtime_r(&t, &utc), nullptr);
#endif
        // strftime returns 0 when the result does not fit, and the buffer's contents are then
        // unspecified, so the test stops before comparing them.
        ASSERT_GT(std::strftime(expected, sizeof expected, kPattern, &utc), 0U);
        EXPECT_EQ(OXETime(seconds).ConvertToString(kPattern, 0).View(), expected)
            << seconds << " seconds";
    }
}

// Only the percent sequences are replaced; multi-byte characters pass through whole. "%%" gives
// one percent sign, and in "%S%" the last sign has no letter after it and is copied.
TEST(OXETime, CopiesEveryOtherCharacterOfThePattern) {
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"at %H:%M on %d/%m/%Y", "at 22:13 on 14/11/2023"},
        {"%Y%m%d%H%M%S", "20231114221320"},
        {"100%%", "100%"},
        {"%S%", "20%"}, // a lone percent sign at the end
        {"[%Y] \xC3\xA9 \xE2\x82\xAC", "[2023] \xC3\xA9 \xE2\x82\xAC"},
        {"%Y-%m-%dT%H:%M:%S.0Z", "2023-11-14T22:13:20.0Z"},
    };
    for (const auto& c : cases) {
        // The moment is the same for each pattern, 2023-11-14 22:13:20 UTC, so the results differ
        // by the pattern alone.
        EXPECT_EQ(OXETime(1700000000).ConvertToString(c.pattern, 0).View(), c.expected)
            << '"' << c.pattern << '"';
    }
}

} // namespace
