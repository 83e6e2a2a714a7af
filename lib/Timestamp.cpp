#include "Timestamp.h"

#include "StringUtil.h"

#include <chrono>
#include <ctime>

namespace orn {

namespace {

const int64_t kMicrosPerSecond = 1000000;

bool toLocal(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// Reads exactly n decimal digits at pos.
bool readField(const std::string& s, std::string::size_type pos, int n, int& value) {
    value = 0;
    for (int i = 0; i < n; ++i) {
        char c = s[pos + static_cast<std::string::size_type>(i)];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

Timestamp Timestamp::now() {
    using namespace std::chrono;
    return Timestamp(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

bool Timestamp::parseIso(const std::string& text, Timestamp& out) {
    // Layout: YYYY-MM-DDTHH:MM:SS
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':') {
        return false;
    }
    int year, month, day, hour, minute, second;
    if (!readField(text, 0, 4, year) || !readField(text, 5, 2, month) ||
        !readField(text, 8, 2, day) || !readField(text, 11, 2, hour) ||
        !readField(text, 14, 2, minute) || !readField(text, 17, 2, second)) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime normalises out-of-range fields (30 February becomes 2 March), so
    // only a time that converts back to the same fields was a real one. This
    // also settles whether a result of -1 was an error or one second before 1970.
    std::tm back{};
    if (!toLocal(t, back) || back.tm_year != year - 1900 || back.tm_mon != month - 1 ||
        back.tm_mday != day || back.tm_hour != hour || back.tm_min != minute ||
        back.tm_sec != second) {
        return false;
    }
    out = Timestamp(static_cast<int64_t>(t) * kMicrosPerSecond);
    return true;
}

std::string Timestamp::toIso() const {
    // Round towards the earlier second, also before 1970.
    int64_t seconds = micros_ / kMicrosPerSecond;
    if (micros_ % kMicrosPerSecond < 0) {
        --seconds;
    }
    std::tm tm{};
    if (!toLocal(static_cast<std::time_t>(seconds), tm)) {
        return std::string();
    }
    return format("%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
}

} // namespace orn
