#include "SimClock.h"

#include "Timestamp.h"

#include <memory>

namespace {
WallClock wall_clock;
std::unique_ptr<VirtualClock> virtual_clock;
SimClock* current = &wall_clock;
} // namespace

int64_t WallClock::nowMicros() {
    return orn::Timestamp::now().micros();
}

SimClock& sim_clock() {
    return *current;
}

void sim_use_wall_clock() {
    virtual_clock.reset();
    current = &wall_clock;
}

void sim_use_virtual_clock(int64_t start_us) {
    virtual_clock = std::make_unique<VirtualClock>(start_us);
    current = virtual_clock.get();
}

void sim_set_clock(SimClock* clock) {
    current = clock ? clock : &wall_clock;
}

VirtualClock* sim_virtual_clock() {
    return current == virtual_clock.get() ? virtual_clock.get() : nullptr;
}

int64_t sim_timestamp() {
    return current->nowMicros();
}
