/*
 * Tracks the simulated instrument's power and turns console requests and the firmware's port bits
 * into power-offs, resets and power-ons. sim_power_check runs at the firmware's waiting points and
 * throws SimPowerLost to unwind it. The host calls sim_power_switched_on and
 * sim_power_switched_off around each run and polls sim_power_on_due while off. A power cycle sets
 * cycle_requested, lets the firmware switch off, then schedules on_again_us as the switch-off time
 * plus the off time.
 */
#include "SimPower.h"

#include "SimClock.h"
#include "SimHost.h"
#include "ioavr.h"
#include "sim_hooks.h"
#include "startstop.h"

#include <cmath>

SimPowerState sim_power;

namespace {

// The power-hold line (PORTD bit 6), the power key (PIND bit 5) and the
// charger input (PINC bit 3); the inputs are active low.
bool HoldLineHigh() {
    return (PORTD.value & 0x40) != 0;
}
bool KeyHoldsPower() {
    return (PIND.value & 0x20) == 0;
}
bool ChargerHoldsPower() {
    return (PINC.value & 0x08) == 0;
}

} // namespace

void sim_power_check() {
    if (!sim_power.on)
        return;
    // Power can only be lost after the firmware has raised its hold line once since power-on, so
    // the moments before it first sets the line never count as a drop.
    if (HoldLineHigh())
        sim_power.hold_latched = true;
    // The reset is tested before the power drop, so a pending reset wins even when the hold line
    // is already low.
    if (sim_power.reset_requested) {
        sim_power.reset_requested = false;
        sim_log("Reset: the firmware starts again\n");
        throw SimPowerLost{true};
    }
    if (sim_power.hold_latched && !HoldLineHigh() && !KeyHoldsPower() && !ChargerHoldsPower()) {
        sim_log("Power off\n");
        throw SimPowerLost{false};
    }
    if (sim_power.off_requested) {
        // As the firmware switches off; this call ends with the power gone.
        sim_power.off_requested = false;
        // The flag is cleared before Shutdown so that a waiting point reached inside the
        // firmware's switch-off does not start it a second time.
        Shutdown(0);
    }
}

bool sim_power_request_off(const char** why) {
    if (!sim_power.on) {
        *why = "the instrument is off";
        return false;
    }
    // A latched hold line that is now low means the firmware has already begun dropping power
    // itself.
    if (sim_power.off_requested || (sim_power.hold_latched && !HoldLineHigh())) {
        *why = "the instrument is already switching off";
        return false;
    }
    sim_power.off_requested = true;
    return true;
}

bool sim_power_request_cycle(double off_seconds, const char** why) {
    // Written as !(x >= 0) so that NaN is refused too, since every comparison with NaN is false.
    if (!(off_seconds >= 0) || off_seconds > 1e9) {
        *why = "the off time must lie between 0 and 1e9 seconds";
        return false;
    }
    if (sim_power.cycle_requested) {
        *why = "a power cycle is already under way";
        return false;
    }
    // Rounded to microseconds; 2.5 s becomes 2500000 us.
    int64_t off_us = (int64_t)std::llround(off_seconds * 1e6);
    if (!sim_power.on) {
        // Off already (after the key, say): only the switch-on is left.
        sim_power.on_again_us = sim_timestamp() + off_us;
    } else if (!sim_power_request_off(why)) {
        return false;
    }
    sim_power.cycle_requested = true;
    sim_power.cycle_off_us = off_us;
    return true;
}

bool sim_power_on_due(int64_t now_us) {
    if (sim_power.on_again_us >= 0 && now_us >= sim_power.on_again_us)
        return true;
    return KeyHoldsPower();
}

int64_t sim_power_next_due_us() {
    return sim_power.on_again_us;
}

void sim_power_switched_on() {
    if (sim_power.on_again_us >= 0 || sim_power.cycle_requested) {
        sim_power.on_again_us = -1;
        sim_power.cycle_requested = false;
    }
    // Only power-ons after the first are counted: the first sets been_on, and each later one bumps
    // cycles.
    if (sim_power.been_on)
        sim_power.cycles++;
    sim_power.been_on = true;
    sim_power.on = true;
    sim_power.hold_latched = false;
    sim_power.off_requested = false;
    sim_power.reset_requested = false;
}

void sim_power_switched_off() {
    sim_power.on = false;
    sim_power.off_requested = false;
    sim_power.reset_requested = false;
    // Only when no on time is set yet: a cycle requested while already off got its on time at the
    // request.
    if (sim_power.cycle_requested && sim_power.on_again_us < 0)
        sim_power.on_again_us = sim_timestamp() + sim_power.cycle_off_us;
}

void sim_reset_device() {
    sim_power.reset_requested = true;
}
