// The readings of the fitted sensors over the last minutes, with their alarm
// thresholds and status words, as the Trend window draws them. Free of the
// toolkit so it can be checked alone.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace trend {

constexpr int kSensors = 5;
// Alarm bits of the status word drawn as the alarm state (al1 .. twa).
constexpr uint16_t kAlarmBits = 0x001F;

struct Sample {
    int64_t t_s; // simulated seconds
    double value;
    uint16_t status;
};

// One sensor: what it measures and its samples, oldest first.
struct Series {
    bool fitted = false;
    std::string gas, unit;
    int decimals = 0;
    double thresholds[3] = {0, 0, 0}; // alarm 1, 2, 3
    std::deque<Sample> samples;
};

class History {
public:
    explicit History(int64_t span_s = 300) : span_s_(span_s) {}

    // What a sensor measures; a change of gas or unit starts its line anew.
    void describe(int sensor, const std::string& gas, const std::string& unit, int decimals,
                  const double thresholds[3]);
    void unfit(int sensor);
    // A sample at `t_s`; samples older than the span are dropped, and a
    // time that goes back (a new run of the clock) starts every line anew.
    void add(int sensor, int64_t t_s, double value, uint16_t status);

    const Series& series(int sensor) const { return series_[sensor]; }
    int64_t span() const { return span_s_; }
    // The newest sample time of any sensor, 0 before the first.
    int64_t now() const { return now_s_; }
    int fittedCount() const;

private:
    int64_t span_s_;
    int64_t now_s_ = 0;
    Series series_[kSensors];
};

// The vertical range of a panel: every sample and threshold in it, with a
// margin; never empty.
std::pair<double, double> ValueRange(const Series& s);

// "AL1 AL2", "STEL", ... for the alarm bits of a status word; "" when none.
std::string AlarmText(uint16_t status);

// One line per fitted sensor: gas, newest value, unit and alarm state.
std::string Summary(const History& h);

} // namespace trend
