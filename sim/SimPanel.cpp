/*
 * Carries state between the simulated microcontroller's port registers and the host panel.
 * `int_callback` copies outputs such as the LEDs, horn, lamp and bar duties into `sim_panel`,
 * counting each change. It drives key and charger inputs back into pin registers and services the
 * serial and command channels. `sim_periodic_run` paces it and the sensor ramp from one time base.
 */
#include "SimPanel.h"

#include "SimAdc.h"
#include "SimCommandChannel.h"
#include "SimFrontEnd.h"
#include "SimSerial.h"
#include "backlight.h"
#include "ioavr.h"
#include "sensor_pl.h"

#include <algorithm>

SimPanel sim_panel;

namespace {

int seldom = 0;

// Each real change bumps `sim_panel.changes`, which gives a cheap test for whether anything moved
// since the last look.
template <typename T> void Update(T& field, T value) {
    if (field != value) {
        field = value;
        sim_panel.changes++;
    }
}

// Serial bytes between the channel and the firmware's UART.
void PumpSerial() {
    sim_serial_pump();
}

} // namespace

void int_callback(void*) {
    // LEDs are active low.
    Update(sim_panel.led[0], (PORTC.value & 0x02) == 0);
    Update(sim_panel.led[1], (PORTC.value & 0x04) == 0);
    Update(sim_panel.bl_color, bl_color);
    Update(sim_panel.horn, (TCCR0.value == 0x1A || TCCR0.value == 0x1B) ? 150 : 0);

    SimFrontEnd* fe = sim_front_end();
    // Keys reach the pins only when no front end exists, the front end has key focus, or the
    // console pressed them. Pins are active low, so a pressed key clears its bit. Console control
    // ends once all three keys are released.
    if (!fe || fe->keysFocused() || sim_panel.keys_from_console) {
        PINE.hostSetBits(0x01, !sim_panel.key[0]);
        PINE.hostSetBits(0x02, !sim_panel.key[1]);
        PIND.hostSetBits(0x20, !sim_panel.key[2]);
        if (!sim_panel.key[0] && !sim_panel.key[1] && !sim_panel.key[2])
            sim_panel.keys_from_console = false;
    }

    sim_pl.SetOffsetDigits(OCR1A.value);

    PINC.hostSetBits(0x08, !sim_panel.charger);

    PumpSerial();
    SimHandleCommandChannel();

    // This block runs once every 21 calls, since the counter restarts at 20 and counts down to 0.
    // At the 10 ms pump that is every 210 ms.
    if (seldom == 0) {
        seldom = 20;
        Update(sim_panel.lamp, (PORTE.value & 0x08) != 0);
        if (PORTE.value & 0x40) {
            Update(sim_panel.bar_active, uint8_t(0));
            Update(sim_panel.bar_passive, uint8_t(0));
        } else {
            // The bead variant decides which duty output drives which element.
            bool swap = PlPwmFirstIsOcr3b();
            Update(sim_panel.bar_active, swap ? OCR3B.low_byte : OCR3C.low_byte);
            Update(sim_panel.bar_passive, swap ? OCR3C.low_byte : OCR3B.low_byte);
        }
    } else {
        seldom--;
    }
}

namespace {
int64_t next_pump_us = 0;
int64_t next_ramp_us = 0;
} // namespace

void sim_periodic_start(int64_t start_us) {
    next_pump_us = start_us + 20000;
    next_ramp_us = start_us + 20000;
}

void sim_periodic_run(int64_t now_us) {
    // Late runs are not repeated: a stalled host skips, as toolkit timeouts do.
    if (now_us >= next_pump_us) {
        int_callback(nullptr);
        next_pump_us += 10000;
        // A run more than a period late starts a fresh schedule. With the deadline at 1,000,000
        // and now at 1,035,000, one call runs and the next is set for 1,045,000.
        if (next_pump_us <= now_us)
            next_pump_us = now_us + 10000;
    }
    if (now_us >= next_ramp_us) {
        sim_auto_sensor_control(nullptr);
        next_ramp_us += 100000;
        if (next_ramp_us <= now_us)
            next_ramp_us = now_us + 100000;
    }
}

// The nearer of the two deadlines, in the same microsecond base as `now_us`.
int64_t sim_periodic_next_us() {
    return std::min(next_pump_us, next_ramp_us);
}
