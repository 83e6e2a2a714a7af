// The simulation clock: the host's wall clock, or virtual time advanced tick by tick.
#pragma once

#include <cstdint>

class SimClock {
public:
    virtual ~SimClock() = default;
    // Microseconds since 1970-01-01 00:00 UTC.
    virtual int64_t nowMicros() = 0;
    virtual bool isVirtual() const { return false; }
};

// The host's clock, or `speed` times as fast (--speed), evenly: every
// simulated microsecond lasts 1/speed of a real one.
class WallClock : public SimClock {
public:
    int64_t nowMicros() override;
    // Runs from the given calendar time (0: the host's time) at `speed` times
    // the host's pace.
    void startAt(int64_t start_us, double speed = 1.0);
    double speed() const { return speed_; }

private:
    int64_t real_start_us_ = 0;
    int64_t start_us_ = 0;
    double speed_ = 1.0;
};

// The wall clock's speed factors, --speed.
constexpr double kSimSpeedMin = 0.1;
constexpr double kSimSpeedMax = 1000.0;

// Deterministic time: one time-base tick (1/1440 s) per waiting point.
class VirtualClock : public SimClock {
public:
    explicit VirtualClock(int64_t start_us) : start_us_(start_us) {}
    int64_t nowMicros() override { return at(ticks_); }
    bool isVirtual() const override { return true; }
    void advanceTicks(uint64_t n) { ticks_ += n; }
    uint64_t ticks() const { return ticks_; }
    // Ticks to advance, at least one, until the clock reads `t` or later.
    uint64_t ticksUntil(int64_t t) const {
        if (t <= at(ticks_ + 1))
            return 1;
        uint64_t n = uint64_t(t - start_us_) * 1440 / 1000000;
        while (at(n) < t)
            n++;
        return n - ticks_;
    }

private:
    int64_t at(uint64_t ticks) const { return start_us_ + int64_t(ticks * 1000000 / 1440); }

    int64_t start_us_;
    uint64_t ticks_ = 0;
};

// The clock in use; tests may install their own (not owned).
SimClock& sim_clock();
// The wall clock, from the host's time or from `start_us` (0: the host's time),
// at `speed` times real time.
void sim_use_wall_clock(int64_t start_us = 0, double speed = 1.0);
// How many simulated seconds pass per real second: the wall clock's speed; 1
// for any other clock (virtual time has no real pace).
double sim_clock_speed();
// Real microseconds for a span of simulated ones, for sleeps (at least 1 for
// a positive span).
int64_t sim_real_span_us(int64_t sim_us);
void sim_use_virtual_clock(int64_t start_us);
void sim_set_clock(SimClock* clock);

namespace sim_clock_detail {
// Kept by the functions above; every waiting point asks for them several
// times, so they are read inline.
extern SimClock* current;
extern VirtualClock* virtual_in_use;
} // namespace sim_clock_detail

// The virtual clock when virtual time is in use, else null.
inline VirtualClock* sim_virtual_clock() {
    return sim_clock_detail::virtual_in_use;
}

// Current simulation time in microseconds since 1970.
inline int64_t sim_timestamp() {
    if (VirtualClock* v = sim_clock_detail::virtual_in_use)
        return v->VirtualClock::nowMicros();
    return sim_clock_detail::current->nowMicros();
}
