#include "SimClock.h"

#include "Timestamp.h"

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

int64_t WallClock::nowMicros() {
    return orn::Timestamp::now().micros() + offset_us_;
}

void WallClock::startAt(int64_t start_us) {
    offset_us_ = start_us == 0 ? 0 : start_us - orn::Timestamp::now().micros();
}

SimClock& sim_clock() {
    return *current;
}

void sim_use_wall_clock(int64_t start_us) {
    wall_clock.startAt(start_us);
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
