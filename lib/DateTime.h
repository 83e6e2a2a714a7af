#pragma once

#include <cstdint>
#include <string>

namespace orn {

// Calendar dates as the sensor memories store them: seconds since
// 1 January 1980 00:00 local time, taken at 12:00 of the day, or whole days
// since that date. Local time here is the calendar itself; the result does
// not depend on the time zone or daylight saving.
class DateTime {
public:
    static const uint32_t kSecondsPerDay = 86400;

    // "day.month.year" or "year-month-day"; "0" gives 0. Throws SyntaxException
    // "Date format unknown" for other forms and RangeException "Illegal date"
    // for an impossible date, a date before 1980 or one beyond 32 bits.
    static uint32_t parseDate(const std::string& text);

    // The same date as parseDate() divided by a day; RangeException beyond 16 bits.
    static uint16_t parseDays(const std::string& text);

    static bool isLeapYear(int64_t year);
    static bool isValidDate(int64_t year, int64_t month, int64_t day);

    // Days from 1 January 1980 to the given (valid) date; negative before it.
    static int64_t daysSince1980(int64_t year, int64_t month, int64_t day);
};

} // namespace orn
