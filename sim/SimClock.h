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

class WallClock : public SimClock {
public:
    int64_t nowMicros() override;
};

// Deterministic time: one time-base tick (1/1440 s) per waiting point.
class VirtualClock : public SimClock {
public:
    explicit VirtualClock(int64_t start_us) : start_us_(start_us) {}
    int64_t nowMicros() override { return start_us_ + int64_t(ticks_ * 1000000 / 1440); }
    bool isVirtual() const override { return true; }
    void advanceTicks(uint64_t n) { ticks_ += n; }
    uint64_t ticks() const { return ticks_; }

private:
    int64_t start_us_;
    uint64_t ticks_ = 0;
};

// The clock in use; tests may install their own (not owned).
SimClock& sim_clock();
void sim_use_wall_clock();
void sim_use_virtual_clock(int64_t start_us);
void sim_set_clock(SimClock* clock);
// The virtual clock when virtual time is in use, else null.
VirtualClock* sim_virtual_clock();

// Current simulation time in microseconds since 1970.
int64_t sim_timestamp();
