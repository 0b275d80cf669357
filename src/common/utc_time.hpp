#pragma once

#include <optional>
#include <string>
#include <string_view>

// Clock time of records: seconds since 1970-01-01T00:00:00Z (UTC, leap seconds
// not counted, as every computer clock keeps it), written and read in the
// ISO 8601 form "2026-12-12T10:00:00.250Z".
namespace vantrel::utc {

// The computer's clock now.
double now();

// "YYYY-MM-DDTHH:MM:SS.fffZ", to the nearest millisecond.
std::string text(double seconds);
// The same with `digits` decimals of the second (0 gives "YYYY-MM-DDTHH:MM:SSZ").
std::string text(double seconds, int digits);

// Reads "YYYY-MM-DDTHH:MM:SS[.f...]Z" and nothing else; none otherwise.
std::optional<double> parse(std::string_view text);

// Seconds since 1970 of a calendar date and time of day in UTC.
double from_civil(int year, int month, int day, int hour, int minute, double second);

struct civil_time {
    int year, month, day, hour, minute;
    double second;
};
civil_time to_civil(double seconds);

} // namespace vantrel::utc
