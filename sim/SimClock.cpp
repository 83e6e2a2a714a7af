/*
 * Keeps the one clock the simulation reads: a file-local wall clock, or a virtual clock owned here
 * by a unique_ptr. Each switching function keeps `current` and `virtual_in_use` in step.
 * sim_use_wall_clock restarts the wall clock and drops any virtual one, and sim_use_virtual_clock
 * replaces the virtual one with a fresh clock from start_us. sim_set_clock installs any clock but
 * treats only the owned one as virtual time. Speed conversions apply only while the wall clock is
 * current.
 */
#include "SimClock.h"

#include "Timestamp.h"

#include <algorithm>
#include <memory>

namespace {
WallClock wall_clock;
std::unique_ptr<VirtualClock> virtual_clock;
} // namespace

namespace sim_clock_detail {
SimClock* current = &wall_clock;
VirtualClock* virtual_in_use = nullptr;
} // namespace sim_clock_detail

using sim_clock_detail::current;
using sim_clock_detail::virtual_in_use;

// Only the real time since startAt is scaled. With start 1000 µs and speed 2, the clock reads 2000
// µs 500 real µs later; at speed 1.0 the sum stays in integers.
int64_t WallClock::nowMicros() {
    int64_t real = orn::Timestamp::now().micros() - real_start_us_;
    if (speed_ == 1.0)
        return start_us_ + real;
    return start_us_ + int64_t(double(real) * speed_);
}

void WallClock::startAt(int64_t start_us, double speed) {
    real_start_us_ = orn::Timestamp::now().micros();
    // A start of 0 starts simulated time at the host's present time.
    start_us_ = start_us == 0 ? real_start_us_ : start_us;
    speed_ = speed;
}

SimClock& sim_clock() {
    return *current;
}

void sim_use_wall_clock(int64_t start_us, double speed) {
    wall_clock.startAt(start_us, speed);
    // The virtual clock is destroyed here, so a pointer taken earlier from sim_virtual_clock must
    // not outlive this call.
    virtual_clock.reset();
    current = &wall_clock;
    virtual_in_use = nullptr;
}

void sim_use_virtual_clock(int64_t start_us) {
    virtual_clock = std::make_unique<VirtualClock>(start_us);
    current = virtual_clock.get();
    virtual_in_use = virtual_clock.get();
}

void sim_set_clock(SimClock* clock) {
    current = clock ? clock : &wall_clock;
    // Only the clock made by sim_use_virtual_clock counts as virtual time.
    virtual_in_use = current == virtual_clock.get() ? virtual_clock.get() : nullptr;
}

double sim_clock_speed() {
    return current == &wall_clock ? wall_clock.speed() : 1.0;
}

int64_t sim_real_span_us(int64_t sim_us) {
    double speed = sim_clock_speed();
    if (sim_us <= 0 || speed == 1.0)
        return sim_us;
    // The floor of 1 keeps a positive span positive: at speed 1000, 500 µs would truncate to 0.
    // Zero and negative spans pass through unchanged.
    return std::max<int64_t>(1, int64_t(double(sim_us) / speed));
}
