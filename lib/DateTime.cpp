/*
 * Turns date text into seconds or days since 1 January 1980. parseSeconds() trims the text, tries
 * "d.m.y" and then "y-m-d", checks the date, and returns noon of that day; parseDate() and
 * parseDays() only add the width checks. daysSince1980() subtracts two day counts of the same
 * civil calendar, so its fixed offset cancels. For example, "2.1.1980" gives 1 day, which is 1 ×
 * 86400 + 43200 = 129600 seconds, and parseDays() returns 1.
 */
#include "DateTime.h"

#include "Exception.h"
#include "StringUtil.h"

#include <limits>

namespace orn {

namespace {

// Reads a run of decimal digits at pos; saturates so that absurd years stay
// harmless and fail the validity check instead of overflowing.
bool readNumber(const std::string& s, std::string::size_type& pos, int64_t& value) {
    std::string::size_type start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Once the value reaches 10^9, further digits are still read but ignored, so the value
        // stays below about 10^10 and cannot overflow int64.
        if (value < 1000000000) {
            value = value * 10 + (s[pos] - '0');
        }
        ++pos;
    }
    return pos > start;
}

// Matches "<n><sep><n><sep><n>" covering the whole text.
bool splitDate(const std::string& s, char sep, int64_t parts[3]) {
    std::string::size_type pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s[pos] != sep) {
                return false;
            }
            ++pos;
        }
        if (!readNumber(s, pos, parts[i])) {
            return false;
        }
    }
    // Trailing text such as "1.2.2000x" makes the whole match fail.
    return pos == s.size();
}

// Seconds at 12:00 of the date in the text; 0 for "0".
int64_t parseSeconds(const std::string& text) {
    const std::string t = trim(text);
    // Only an exact "0" after trimming takes this path; "00" fails both date forms and throws.
    if (t == "0") {
        return 0;
    }
    int64_t parts[3];
    int64_t year, month, day;
    if (splitDate(t, '.', parts)) {
        day = parts[0];
        month = parts[1];
        year = parts[2];
    } else if (splitDate(t, '-', parts)) {
        year = parts[0];
        month = parts[1];
        day = parts[2];
    } else {
        throw SyntaxException("Date format unknown");
    }
    if (year < 1980 || !DateTime::isValidDate(year, month, day)) {
        throw RangeException("Illegal date");
    }
    return DateTime::daysSince1980(year, month, day) * DateTime::kSecondsPerDay +
           DateTime::kSecondsPerDay / 2;
}

} // namespace

uint32_t DateTime::parseDate(const std::string& text) {
    int64_t seconds = parseSeconds(text);
    // The 32-bit limit is 4294967295 seconds, about 49710 days, so dates more than roughly 136
    // years after 1980 are rejected.
    if (seconds > std::numeric_limits<uint32_t>::max()) {
        throw RangeException("Illegal date");
    }
    return static_cast<uint32_t>(seconds);
}

uint16_t DateTime::parseDays(const std::string& text) {
    // The noon half-day is dropped by the integer division, leaving whole days.
    int64_t days = parseSeconds(text) / kSecondsPerDay;
    if (days > std::numeric_limits<uint16_t>::max()) {
        throw RangeException("Illegal date");
    }
    return static_cast<uint16_t>(days);
}

bool DateTime::isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool DateTime::isValidDate(int64_t year, int64_t month, int64_t day) {
    static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) {
        return false;
    }
    // Only February gains a day, and only in a leap year: 29.2.2000 passes, while 29.2.1900 fails
    // because 1900 is divisible by 100 but not by 400.
    int64_t last = kDaysInMonth[month - 1] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
    return day <= last;
}

int64_t DateTime::daysSince1980(int64_t year, int64_t month, int64_t day) {
    // Civil-calendar day count with March as the first month, so the leap day
    // falls at the end of the shifted year.
    auto daysFromEpoch = [](int64_t y, int64_t m, int64_t d) {
        // January and February count as months 11 and 12 of the previous year, so the year used
        // here starts in March.
        y -= m <= 2 ? 1 : 0;
        const int64_t era = (y >= 0 ? y : y - 399) / 400;
        const int64_t yearOfEra = y - era * 400;
        // With March as 0, month m maps to (153·index+2)/5 days; January (index 10) gives 306, the
        // day after February's end.
        const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra - 719468;
    };
    // Worked example: 1 March 1980 gives 31 + 29 = 60, because 1980 is a leap year.
    return daysFromEpoch(year, month, day) - daysFromEpoch(1980, 1, 1);
}

} // namespace orn
