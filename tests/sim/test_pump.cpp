/*
 * Tests the pump run by int_callback, which carries values between the emulated firmware registers
 * and sim_panel. It passes LED and lamp outputs and the timer mode out to the panel, and keys and
 * charger in as pins. The tests also step the periodic scheduler and the gas ramps set by
 * sim_gas_target and advanced by sim_auto_sensor_control. Registers and sim_panel are shared
 * globals, so each test first sets the bits it relies on and then calls the pump.
 */
#include "LogCapture.h"
#include "SimEnvironment.h"
#include "SimPanel.h"
#include "ioavr.h"

#include <gtest/gtest.h>

#include <ostream>
namespace {

// Lets a test choose what keysFocused reports while the object exists; the tests use it to show
// that keys reach the pins only when it reports true.
class FocusFrontEnd : public LogCapture {
public:
    bool focused = true;
    bool keysFocused() const override { return focused; }
};

TEST(Pump, LedsAreActiveLowAndCountChanges) {
    // Bits 0x02 and 0x04 are high, so both LEDs are off, since they are active low.
    PORTC.hostSet(0x06);
    int_callback(nullptr);
    EXPECT_FALSE(sim_panel.led[0]);
    EXPECT_FALSE(sim_panel.led[1]);
    uint32_t changes = sim_panel.changes;
    int_callback(nullptr);
    EXPECT_EQ(sim_panel.changes, changes); // nothing changed, nothing to redraw
    // 0x04 drops bit 0x02 only, so led[0] lights and led[1], whose bit stays high, stays off.
    PORTC.hostSet(0x04);
    int_callback(nullptr);
    EXPECT_TRUE(sim_panel.led[0]);
    EXPECT_FALSE(sim_panel.led[1]);
    EXPECT_GT(sim_panel.changes, changes);
}

TEST(Pump, HornSoundsOnlyForTheToneModes) {
    const struct {
        unsigned char tccr0;
        int horn;
    } cases[] = {{0x1A, 150}, {0x1B, 150}, {0x00, 0}, {0x19, 0}, {0x1C, 0}, {0x9A, 0}};
    for (const auto& c : cases) {
        // Only 0x1A and 0x1B sound at 150; 0x9A differs from 0x1A only in its top bit yet stays
        // silent, so that bit matters too.
        TCCR0.hostSet(c.tccr0);
        int_callback(nullptr);
        EXPECT_EQ(sim_panel.horn, c.horn) << std::hex << int(c.tccr0);
    }
}

TEST(Pump, KeysReachThePinsOnlyWithFocus) {
    FocusFrontEnd fe;
    // All three keys released: their pins are high, as keys are active low.
    PINE.hostSet(0x03);
    PIND.hostSet(0x20);
    fe.focused = false;
    // key[2] maps to PIND bit 0x20, and key[0] and key[1] map to PINE bits 0x03, as the
    // expectations below show.
    sim_panel.key[2] = true;
    int_callback(nullptr);
    EXPECT_EQ(PIND.value & 0x20, 0x20); // window without focus: key stays released

    fe.focused = true;
    unsigned char count = PIND.write_count;
    int_callback(nullptr);
    EXPECT_EQ(PIND.value & 0x20, 0);
    EXPECT_EQ(PIND.write_count, count); // a pin update, not a firmware write

    sim_panel.key[2] = false;
    sim_panel.key[0] = sim_panel.key[1] = true;
    int_callback(nullptr);
    EXPECT_EQ(PINE.value & 0x03, 0);
    EXPECT_EQ(PIND.value & 0x20, 0x20);
}

TEST(Pump, ConsolePressesNeedNoFocusUntilReleased) {
    FocusFrontEnd fe;
    fe.focused = false;
    PIND.hostSet(0x20);
    sim_panel.key[2] = true;
    // A press made from the console reaches the pin without focus; its release then clears the
    // flag.
    sim_panel.keys_from_console = true;
    int_callback(nullptr);
    EXPECT_EQ(PIND.value & 0x20, 0);
    sim_panel.key[2] = false;
    int_callback(nullptr);
    EXPECT_EQ(PIND.value & 0x20, 0x20);
    EXPECT_FALSE(sim_panel.keys_from_console); // back to the focus rule
}

TEST(Pump, ChargerPinIsActiveLow) {
    sim_panel.charger = true;
    int_callback(nullptr);
    EXPECT_EQ(PINC.value & 0x08, 0);
    sim_panel.charger = false;
    int_callback(nullptr);
    EXPECT_EQ(PINC.value & 0x08, 0x08);
}

TEST(Pump, LampsAndBarsFollowEveryTwentyFirstRun) {
    // 0x08 lights the lamp, and the bars come from the low bytes of OCR3C and OCR3B.
    PORTE.hostSet(0x08);
    OCR3C.low_byte = 100;
    OCR3B.low_byte = 30;
    int_callback(nullptr); // the first run updates
    EXPECT_TRUE(sim_panel.lamp);
    EXPECT_EQ(sim_panel.bar_active, 100);
    EXPECT_EQ(sim_panel.bar_passive, 30);
    // Updates fall on the first run and then on every 21st, so twenty more runs keep the old lamp
    // state and the next one takes the new.
    PORTE.hostSet(0x40); // lamp off, bridge off
    for (int i = 0; i < 20; i++)
        int_callback(nullptr);
    EXPECT_TRUE(sim_panel.lamp); // not yet
    int_callback(nullptr);
    EXPECT_FALSE(sim_panel.lamp);
    EXPECT_EQ(sim_panel.bar_active, 0);
    EXPECT_EQ(sim_panel.bar_passive, 0);
}

TEST(Periodic, PumpEveryTenAndRampEveryHundredMilliseconds) {
    sim_env.ec_norm[0] = 0;
    // A target of 100 in 1000 steps gives 0.1 per ramp step from 0.
    sim_gas_target(1, 100, 1000);
    PORTC.hostSet(0x06);
    sim_periodic_start(0);
    // The first run after the start at 0 falls at 20 ms, so 19999 µs does nothing.
    sim_periodic_run(19999);
    EXPECT_DOUBLE_EQ(sim_env.ec_norm[0], 0); // nothing before 20 ms
    for (int64_t t = 20000; t <= 1020000; t += 1000)
        sim_periodic_run(t);
    // Ramps at 20 ms, then every 100 ms: 11 steps of 0.1 up to 1.02 s.
    EXPECT_NEAR(sim_env.ec_norm[0], 1.1, 1e-9);
}

// runs_to_target is the number of sim_auto_sensor_control calls after which the value first equals
// the target.
struct RampCase {
    int sensor;
    double start, target;
    int steps;
    int runs_to_target;
};

void PrintTo(const RampCase& c, std::ostream* os) {
    *os << "sensor " << c.sensor << " from " << c.start << " to " << c.target << " in " << c.steps
        << " steps";
}

class Ramps : public testing::TestWithParam<RampCase> {};

TEST_P(Ramps, ReachTheTargetAndStop) {
    const RampCase& c = GetParam();
    // Sensors are numbered 1 to 4: slot 0 is empty, 1 to 3 are the ec_norm entries and 4 is the
    // concentration.
    double* values[] = {nullptr, &sim_env.ec_norm[0], &sim_env.ec_norm[1], &sim_env.ec_norm[2],
                        &sim_env.pl_concentration};
    double& v = *values[c.sensor];
    v = c.start;
    sim_gas_target(c.sensor, c.target, c.steps);
    // Every run before the last must leave the value short of the target.
    for (int i = 1; i < c.runs_to_target; i++) {
        sim_auto_sensor_control(nullptr);
        EXPECT_NE(v, c.target) << "run " << i;
    }
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(v, c.target);
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(v, c.target); // inactive now
}

// From 0 to 50 in 10 steps reaches 50 on the tenth run; 80 to 20 shows that ramps also go down.
INSTANTIATE_TEST_SUITE_P(Table, Ramps,
                         testing::Values(RampCase{1, 0, 50, 10, 10}, RampCase{2, 80, 20, 4, 4},
                                         RampCase{3, 0, 5, 0, 1}, // no steps counts as one
                                         RampCase{4, 10, 40, 3, 3}));

TEST(Ramps, UnknownSensorIsIgnored) {
    // Numbers 0 and 5 lie outside 1 to 4, so neither the ec1 nor the pl controller becomes active.
    sim_gas_target(0, 10, 1);
    sim_gas_target(5, 10, 1);
    EXPECT_FALSE(sim_auto_sensor_controller_ec1.active || sim_auto_sensor_controller_pl.active);
}

} // namespace
