#include "SimHeadless.h"

#include "SimClock.h"
#include "SimHost.h"
#include "SimPanel.h"

#include <algorithm>
#include <ctime>

void SimHeadless::armTimers() {
    sim_periodic_start(sim_timestamp());
}

void SimHeadless::eventPass(int64_t idle_us) {
    int64_t now = sim_timestamp();
    sim_periodic_run(now);
    bool is_virtual = sim_virtual_clock() != nullptr;
    // In virtual time the clock stands still while the console waits for a
    // typed line, so a run depends only on its input.
    console_.poll(now, is_virtual);
    if (is_virtual || idle_us == 0)
        return;
    // Wall clock: sleep until the next interrupt or pump run instead of spinning.
    int64_t pump_us = sim_real_span_us(10000);
    int64_t sleep_us = idle_us < 0 ? pump_us : std::min<int64_t>(idle_us, pump_us);
    if (console_.waiting(now))
        sleep_us = std::min(sleep_us, sim_real_span_us(console_.wakeTime() - now));
    if (sleep_us > 0) {
        timespec ts{(time_t)(sleep_us / 1000000), (long)(sleep_us % 1000000) * 1000};
        ::nanosleep(&ts, nullptr);
    }
}

int64_t SimHeadless::nextEventUs(int64_t now) const {
    return std::max(now, std::min(sim_periodic_next_us(), console_.nextDueUs(now)));
}

void SimHeadless::runForever() {
    for (;;)
        sim_wait_point();
}
