// The platform's time value.
#pragma once

#include <cstdint>

#include "OXEUnicodeString.h"

// A point in time, as seconds since the Unix epoch (1970-01-01T00:00:00 UTC).
//
//     OXETime(86400).ConvertToString("%Y-%m-%dT%H:%M:%S.0Z", 0); // "1970-01-02T00:00:00.0Z"
class OXETime {
public:
    explicit OXETime(std::int64_t secondsSinceEpoch) : seconds_(secondsSinceEpoch) {}

    std::int64_t Seconds() const { return seconds_; }

    // The time in UTC, rendered with the strftime letters %Y (year, at least four digits),
    // %m, %d, %H, %M, %S (two digits each) and %% (a percent sign); every other character is
    // copied. `flag` is accepted for the platform's signature and has no effect.
    OXEUnicodeString ConvertToString(const char* pattern, int flag) const;

private:
    std::int64_t seconds_;
};
