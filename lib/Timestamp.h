#pragma once

#include <cstdint>
#include <string>

namespace orn {

// A point in time as signed microseconds since 1970-01-01 00:00 UTC.
class Timestamp {
public:
    constexpr Timestamp() = default;
    constexpr explicit Timestamp(int64_t micros) : micros_(micros) {}

    // Current system time.
    static Timestamp now();

    constexpr int64_t micros() const { return micros_; }

    // Reads "YYYY-MM-DDTHH:MM:SS" as local calendar time. Returns false and
    // leaves out unchanged for a malformed text, an impossible date or time,
    // or a local time that does not exist (skipped by a daylight-saving change).
    static bool parseIso(const std::string& text, Timestamp& out);

    // Local time as "YYYY-MM-DDTHH:MM:SS"; fractions of a second are dropped.
    std::string toIso() const;

    friend constexpr bool operator==(Timestamp a, Timestamp b) { return a.micros_ == b.micros_; }
    friend constexpr bool operator!=(Timestamp a, Timestamp b) { return a.micros_ != b.micros_; }
    friend constexpr bool operator<(Timestamp a, Timestamp b) { return a.micros_ < b.micros_; }
    friend constexpr bool operator<=(Timestamp a, Timestamp b) { return a.micros_ <= b.micros_; }
    friend constexpr bool operator>(Timestamp a, Timestamp b) { return a.micros_ > b.micros_; }
    friend constexpr bool operator>=(Timestamp a, Timestamp b) { return a.micros_ >= b.micros_; }

private:
    int64_t micros_ = 0;
};

} // namespace orn
