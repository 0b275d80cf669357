/*
 * Converts between seconds since 1970 in UTC and calendar fields or ISO 8601 text, using only
 * integer day arithmetic, with no time zone or C library time calls. days_from_civil and
 * civil_from_days are exact inverses over a calendar whose year starts in March, so leap days fall
 * at the end of a year. from_civil and to_civil handle fractional seconds. text rounds to the
 * requested decimals before splitting the value into fields, and parse checks a fixed-width layout
 * with digits before it builds the result through from_civil.
 */
#include "common/utc_time.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vantrel::utc {

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (H. Hinnant's algorithm: exact for every date, no time zone involved).
long long days_from_civil(long long y, unsigned m, unsigned d)
{
    // January and February count as months 11 and 12 of the previous year, so that a leap day is
    // the last day of its year.
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 before dividing makes the division round toward minus infinity, so a
    // negative year falls into the earlier 400-year era, whose length is 146097 days.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of days_from_civil: 719468 moves the count from the 1970 origin back to the March-based
// era origin, and the month index mp counts from March (0 is March, 10 is January).
void civil_from_days(long long z, int& year, int& month, int& day)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Years within the era, with each 4-, 100- and 400-year leap correction taken out; every year
    // has 365 days once those are removed.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

// Reads exactly `count` decimal digits at `at` into `value`; false when the field runs past the
// end or holds a non-digit, and `value` is then partly filled.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value)
{
    if (at + count > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

} // namespace

// Seconds since the system clock's epoch, with the fraction of a second kept.
double now()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Does no range checks: a month outside 1..12 or a day past the month's end gives a wrong count,
// so parse checks these before it calls.
double from_civil(int year, int month, int day, int hour, int minute, double second)
{
    const long long days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

// Floors to whole days, so negative times land in the previous day: -1 s gives day -1 at 23:59:59.
// Unlike text, the second is not rounded.
civil_time to_civil(double seconds)
{
    const double whole_days = std::floor(seconds / 86400.0);
    double rest = seconds - whole_days * 86400.0;
    civil_time t{};
    civil_from_days(static_cast<long long>(whole_days), t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600.0);
    rest -= t.hour * 3600.0;
    t.minute = static_cast<int>(rest / 60.0);
    t.second = rest - t.minute * 60.0;
    return t;
}

std::string text(double seconds, int decimals)
{
    if (!std::isfinite(seconds))
        return "nan";
    // Whole units of the last decimal, so that 59.9996 s becomes the next
    // minute rather than "60.000".
    long long scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounding happens once, on the whole value, before it is split into fields, so a carry can
    // spread into the minute, hour or date.
    const long long units = std::llround(seconds * static_cast<double>(scale));
    long long whole = units / scale;
    long long fraction = units % scale;
    // Floor division for negative values: -1.5 s with 3 decimals gives units -1500, whole -1 and
    // fraction -500, which becomes fraction 500 and whole -2.
    if (fraction < 0) {
        fraction += scale;
        --whole;
    }
    long long days = whole / 86400;
    long long of_day = whole % 86400;
    // The same floor step per day: whole -2 gives of_day 86398 on day -1, which prints as
    // 23:59:58.500.
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    civil_from_days(days, year, month, day);
    const auto hour = static_cast<int>(of_day / 3600);
    const auto minute = static_cast<int>(of_day % 3600 / 60);
    const auto second = static_cast<int>(of_day % 60);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    std::string out = stamp;
    // Left-pads the fraction to `decimals` digits: fraction 5 with 3 decimals is written ".005".
    if (decimals > 0) {
        std::string digits = std::to_string(fraction);
        out += '.';
        out.append(static_cast<std::size_t>(decimals) -
                       std::min(digits.size(), static_cast<std::size_t>(decimals)),
                   '0');
        out += digits;
    }
    out += 'Z';
    return out;
}

std::string text(double seconds)
{
    return text(seconds, 3);
}

std::optional<double> parse(std::string_view s)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Fixed positions: the size check before s[4] and the later indexing makes sure the 20
    // characters of the shortest form are present; the digits calls check their own bounds.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    std::size_t i = 19;
    double fraction = 0.0;
    // Each extra digit adds a tenth of the previous place: ".250" gives 0.2 + 0.05 + 0 = 0.25. A
    // dot with no digit after it is refused.
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        ++i;
        const std::size_t first = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
            fraction += (s[i] - '0') * scale;
        if (i == first)
            return std::nullopt;
    }
    // After the fraction, exactly one 'Z' or 'z' must end the text; any offset or trailing
    // character is refused.
    if (i + 1 != s.size() || (s[i] != 'Z' && s[i] != 'z'))
        return std::nullopt;
    // A second of 60 passes this check and adds to the next minute in from_civil.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return from_civil(year, month, day, hour, minute, second + fraction);
}

} // namespace vantrel::utc
