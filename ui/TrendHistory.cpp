/*
 * Keeps a rolling per-sensor record of readings for the trend window and derives a plot range and
 * text summary from it. describe must mark a sensor fitted before add accepts its samples. add
 * drops samples older than the span behind the newest time and clears every series when time goes
 * back. unfit resets a sensor completely, while ValueRange, AlarmText and Summary only read.
 */
#include "TrendHistory.h"

#include <algorithm>
#include <cstdio>

namespace trend {

namespace {
const char* const kAlarmNames[5] = {"AL1", "AL2", "AL3", "STEL", "TWA"};
} // namespace

void History::describe(int sensor, const std::string& gas, const std::string& unit, int decimals,
                       const double thresholds[3]) {
    if (sensor < 0 || sensor >= kSensors)
        return;
    Series& s = series_[sensor];
    // Samples survive only a re-describe with the same gas and unit; decimals and thresholds are
    // updated in place.
    if (!s.fitted || s.gas != gas || s.unit != unit)
        s.samples.clear();
    s.fitted = true;
    s.gas = gas;
    s.unit = unit;
    s.decimals = decimals;
    std::copy(thresholds, thresholds + 3, s.thresholds);
}

void History::unfit(int sensor) {
    if (sensor < 0 || sensor >= kSensors)
        return;
    series_[sensor] = Series{};
}

void History::add(int sensor, int64_t t_s, double value, uint16_t status) {
    if (sensor < 0 || sensor >= kSensors || !series_[sensor].fitted)
        return;
    // An earlier time clears all sensors, not just this one; an equal time is accepted.
    if (t_s < now_s_)
        for (Series& s : series_)
            s.samples.clear();
    now_s_ = t_s;
    std::deque<Sample>& d = series_[sensor].samples;
    d.push_back({t_s, value, status});
    // With a span of 300 and t_s 1000, samples before 700 are dropped and one at exactly 700 is
    // kept.
    while (!d.empty() && d.front().t_s < t_s - span_s_)
        d.pop_front();
}

int History::fittedCount() const {
    int n = 0;
    for (const Series& s : series_)
        n += s.fitted ? 1 : 0;
    return n;
}

std::pair<double, double> ValueRange(const Series& s) {
    double lo = 0, hi = 0;
    bool any = false;
    auto take = [&](double v) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    for (const Sample& x : s.samples)
        take(x.value);
    // Zero thresholds count as unset, but zero itself is always taken, so the range includes it.
    for (double t : s.thresholds)
        if (t != 0)
            take(t);
    take(0);
    // Samples of 2 to 10 with no thresholds give 0..10 and a margin of 0.8, so the range is
    // -0.8..10.8. All zeros give a margin of 1, so the range is -1..1.
    double margin = (hi - lo) * 0.08;
    if (margin <= 0)
        margin = 1;
    return {lo - margin, hi + margin};
}

std::string AlarmText(uint16_t status) {
    std::string text;
    for (int b = 0; b < 5; b++)
        if (status & (1u << b))
            text += (text.empty() ? "" : " ") + std::string(kAlarmNames[b]);
    return text;
}

std::string Summary(const History& h) {
    std::string text;
    for (int i = 0; i < kSensors; i++) {
        const Series& s = h.series(i);
        if (!s.fitted)
            continue;
        char line[160];
        if (s.samples.empty()) {
            // A sensor without samples shows a dash in place of a value.
            std::snprintf(line, sizeof line, "%s - %s", s.gas.c_str(), s.unit.c_str());
        } else {
            const Sample& last = s.samples.back();
            std::string alarm = AlarmText(last.status);
            std::snprintf(line, sizeof line, "%s %.*f %s%s%s", s.gas.c_str(), s.decimals,
                          last.value, s.unit.c_str(), alarm.empty() ? "" : " ", alarm.c_str());
        }
        text += line;
        text += "\n";
    }
    return text;
}

} // namespace trend
