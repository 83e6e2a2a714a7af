/*
 * Exercises the simulator's power model and the saved copy of firmware RAM. The fixture switches
 * the instrument on under a virtual clock with the hold line high. Afterwards it puts back a fresh
 * power state and the wall clock, since sim_power is global. Pins sets the three inputs the power
 * check reads, and Check turns the SimPowerLost thrown by sim_power_check into 0, 1 or 2. Each
 * test then drives switch-on, switch-off, resets and requests in a set order and reads back what
 * is due.
 */
#include "LogCapture.h"
#include "SimClock.h"
#include "SimFirmwareRam.h"
#include "SimPower.h"
#include "dsp.h"
#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "msr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The copy is taken once; whatever the firmware changes after, a restore
// puts back, initialised data and zeroed data alike.
TEST(FirmwareRam, RestorePutsEveryVariableBack) {
    EXPECT_GT(sim_firmware_ram_size(), sizeof device + sizeof bat + sizeof dsp);
    // Taken before the snapshot because dsp and bat may start from initialised values, which a
    // restore must bring back rather than zero.
    dsp_t dsp0 = dsp;
    bat_t bat0 = bat;
    ASSERT_EQ(device.state, 0u);
    sim_firmware_ram_snapshot();
    device.state = DEVICE_MEASURING;
    device.operating_minutes = 1234;
    timer_ticks = 99;
    dsp.font = 0x21;
    bat.u_meas = 2500;
    bat.empty_minutes = 5;
    // Had this second copy replaced the first, the restore would keep the changed values and every
    // expectation below would fail.
    sim_firmware_ram_snapshot(); // only the first copy counts
    sim_firmware_ram_restore();
    EXPECT_EQ(device.state, 0u);
    EXPECT_EQ(device.operating_minutes, 0u);
    EXPECT_EQ(timer_ticks, 0u);
    EXPECT_EQ(dsp.font, dsp0.font);
    EXPECT_EQ(bat.u_meas, bat0.u_meas);
    EXPECT_EQ(bat.empty_minutes, bat0.empty_minutes);
}

class Power : public testing::Test {
protected:
    void SetUp() override {
        // Time comes from a virtual clock that the tests advance themselves, as the cycle test
        // does with advanceTicks.
        sim_use_virtual_clock(1'000'000);
        // sim_power outlives a test, so each one starts from a default state before switching on.
        sim_power = SimPowerState{};
        sim_power_switched_on();
        Pins(true, false, false);
    }
    void TearDown() override {
        sim_power = SimPowerState{};
        sim_use_wall_clock();
    }
    // The power-hold line, the power key and the charger as the host sees them.
    static void Pins(bool hold, bool key, bool charger) {
        // Key and charger are written inverted: their pins read low while the key is pressed or
        // the charger is in.
        PORTD.hostSetBits(0x40, hold);
        PIND.hostSetBits(0x20, !key);
        PINC.hostSetBits(0x08, !charger);
    }
    // What one waiting point does: 0 runs on, 1 power gone, 2 restart.
    static int Check() {
        // SimPowerLost carries restart set for a reset and clear for lost power, which gives 2 or
        // 1.
        try {
            sim_power_check();
        } catch (const SimPowerLost& lost) {
            return lost.restart ? 2 : 1;
        }
        return 0;
    }
};

TEST_F(Power, WhatHoldsThePower) {
    const struct {
        const char* name;
        bool latched, hold, key, charger;
        int result;
    } cases[] = {
        {"hold line high", true, true, false, false, 0},
        {"line dropped, nothing holds", true, false, false, false, 1},
        {"line dropped, key held", true, false, true, false, 0},
        {"line dropped, charger in", true, false, false, true, 0},
        {"line never set yet (key let go early)", false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        // Each case restarts from a switch-on so that no earlier case's latch carries over.
        sim_power_switched_on();
        // Latched cases first let one check see the hold line high; the last case skips this, so
        // dropping a line that was never set does not cut the power.
        if (c.latched) {
            Pins(true, false, false);
            ASSERT_EQ(Check(), 0) << c.name;
        }
        Pins(c.hold, c.key, c.charger);
        LogCapture log;
        EXPECT_EQ(Check(), c.result) << c.name;
        EXPECT_EQ(log.contains("Power off"), c.result == 1) << c.name;
    }
}

TEST_F(Power, ResetRestartsAtTheNextWaitingPointOnlyWhileOn) {
    sim_reset_device();
    EXPECT_EQ(Check(), 2);
    EXPECT_EQ(Check(), 0); // taken once
    sim_power_switched_off();
    sim_reset_device();
    EXPECT_EQ(Check(), 0); // off: nothing runs to restart
    sim_power_switched_on();
    EXPECT_EQ(Check(), 0); // a power-on forgets a reset asked for while off
}

TEST_F(Power, RequestsThatDoNotApplyAreRefusedWithAReason) {
    const char* why = nullptr;
    // Off times outside 0 to 1e9 seconds are refused, both -1 and 2e9.
    EXPECT_FALSE(sim_power_request_cycle(-1, &why));
    EXPECT_STREQ(why, "the off time must lie between 0 and 1e9 seconds");
    EXPECT_FALSE(sim_power_request_cycle(2e9, &why));
    ASSERT_TRUE(sim_power_request_cycle(5, &why));
    // While the first cycle is pending, a second cycle and an off request are both refused with
    // their own reason.
    EXPECT_FALSE(sim_power_request_cycle(5, &why));
    EXPECT_STREQ(why, "a power cycle is already under way");
    EXPECT_FALSE(sim_power_request_off(&why));
    EXPECT_STREQ(why, "the instrument is already switching off");
    sim_power_switched_off();
    EXPECT_FALSE(sim_power_request_off(&why));
    EXPECT_STREQ(why, "the instrument is off");
}

// A power cycle counts its off time from the moment the power went.
TEST_F(Power, CycleSwitchesOnAgainAfterItsOffTime) {
    const char* why = nullptr;
    ASSERT_TRUE(sim_power_request_cycle(2, &why));
    // -1 means nothing is due: while the instrument is still on, the off time has not started.
    EXPECT_EQ(sim_power_next_due_us(), -1);
    sim_virtual_clock()->advanceTicks(1440 * 10);
    sim_power_switched_off();
    int64_t off_at = sim_timestamp();
    // Due at off_at plus 2 s in microseconds, counted inclusively, as the next two checks bound it
    // one microsecond apart.
    EXPECT_EQ(sim_power_next_due_us(), off_at + 2'000'000);
    EXPECT_FALSE(sim_power_on_due(off_at + 1'999'999));
    EXPECT_TRUE(sim_power_on_due(off_at + 2'000'000));
    uint32_t cycles = sim_power.cycles;
    sim_power_switched_on();
    // Each switch-on that ends a cycle counts one and clears it, so nothing more falls due even 10
    // s later.
    EXPECT_EQ(sim_power.cycles, cycles + 1);
    EXPECT_EQ(sim_power_next_due_us(), -1);
    EXPECT_FALSE(sim_power_on_due(sim_timestamp() + 10'000'000));
}

TEST_F(Power, OffAlreadyACycleOnlySwitchesOn) {
    sim_power_switched_off();
    const char* why = nullptr;
    ASSERT_TRUE(sim_power_request_cycle(0, &why));
    // With the power already gone and an off time of 0, the switch-on is due at once.
    EXPECT_TRUE(sim_power_on_due(sim_timestamp()));
}

TEST_F(Power, PowerKeySwitchesOn) {
    sim_power_switched_off();
    Pins(false, false, false);
    // With no hold, key or charger nothing switches the instrument on; pressing the key alone
    // does.
    EXPECT_FALSE(sim_power_on_due(sim_timestamp()));
    Pins(false, true, false);
    EXPECT_TRUE(sim_power_on_due(sim_timestamp()));
}

} // namespace
