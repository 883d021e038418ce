// UTC rendering of a seconds count, on the proleptic Gregorian calendar.
#include "OXETime.h"

#include <string>

namespace {

// Splits a count of seconds into calendar and clock fields and writes them out as a pattern asks.
// ConvertToString calls ToCivil once, then walks the pattern and hands each field to a helper that
// pads it with zeros. No time zone enters the arithmetic, and no state is shared between calls.
struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a civil date (H. Hinnant's algorithm, valid for any day count).
CivilTime ToCivil(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 needs its day moved back: -1 second
    // becomes day -1 with rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March here, so a leap day ends the counted year and January and February
    // need the year plus one. Day 0 gives doy 306 and mp 10, hence 1 January 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest / 60 % 60),
            static_cast<unsigned>(rest % 60)};
}

void AppendTwoDigits(std::string& out, unsigned value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

void AppendYear(std::string& out, std::int64_t year) {
    if (year < 0) {
        out += '-';
        year = -year;
    }
    std::string digits = std::to_string(year);
    // The sign stays outside the padding: -5 becomes "-0005".
    if (digits.size() < 4) out.append(4 - digits.size(), '0');
    out += digits;
}

} // namespace

OXEUnicodeString OXETime::ConvertToString(const char* pattern, int /*flag*/) const {
    const CivilTime t = ToCivil(seconds_);
    std::string out;
    for (const char* p = pattern; p != nullptr && *p != '\0'; ++p) {
        // A lone percent sign at the end is copied, so the step below never reaches past the NUL.
        if (*p != '%' || p[1] == '\0') {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'Y': AppendYear(out, t.year); break;
        case 'm': AppendTwoDigits(out, t.month); break;
        case 'd': AppendTwoDigits(out, t.day); break;
        case 'H': AppendTwoDigits(out, t.hour); break;
        case 'M': AppendTwoDigits(out, t.minute); break;
        case 'S': AppendTwoDigits(out, t.second); break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += *p;
            break;
        }
    }
    return OXEUnicodeString(out);
}
