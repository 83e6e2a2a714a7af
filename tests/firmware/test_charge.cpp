#include "DeviceHarness.h"
#include "backlight.h"
#include "charge.h"
#include "dsp.h"
#include "keyboard.h"
#include "main.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The charging screen as TestCharge runs it: charging state, a rechargeable
// pack, the external supply deciding quick (low) or trickle charge.
class Charge : public DeviceTest {
protected:
    std::vector<int> phases;        // phases as they changed
    std::function<void(double)> at; // called with the seconds since the start

    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(Para_Intern_Read(), 0);
        device.state = DEVICE_CHARGING;
        bat.type = 0;
    }
    // Keys start with the screen.
    bool RunCharge(double uext, const char* keys = "") {
        run.each_pass = nullptr;
        charge = charge_t{};
        Supply(3000, uext);
        Charger(true);
        Idle(1); // the supply's channel has its sums
        run.type(keys);
        double t0 = Now();
        int last = -1;
        run.each_pass = [&] {
            if (charge.phase != last) {
                phases.push_back(charge.phase);
                last = charge.phase;
            }
            if (at)
                at(Now() - t0);
        };
        bool result = SHScreen_Charge();
        run.each_pass = nullptr;
        return result;
    }
    double t_end = 0;
};

const double kQuick = 100, kTrickle = 1000, kStrong = 2500;

TEST_F(Charge, RemovedChargerGivesAGracePeriod) {
    struct Row {
        const char* name;
        double back_at; // s, < 0 never
        std::vector<int> phases;
        double min_s, max_s;
    };
    // Removal is taken after seven disagreeing seconds, then 7 s of grace.
    const Row rows[] = {
        {"never back", -1, {0, 1, 3}, 18, 21},
        {"back after 3 s of grace", 15, {0, 1, 0, 1, 3}, 38, 42},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        phases.clear();
        double t_end_s = 0;
        at = [&](double t) {
            t_end_s = t;
            bool on = t < 5 || (r.back_at >= 0 && t >= r.back_at && t < 25);
            Charger(on);
        };
        EXPECT_FALSE(RunCharge(kQuick));
        EXPECT_EQ(phases, r.phases);
        EXPECT_GE(t_end_s, r.min_s);
        EXPECT_LE(t_end_s, r.max_s);
        EXPECT_EQ(run.count(16), r.back_at < 0 ? 1 : 2); // a click per removal
        run.restart();
    }
}

TEST_F(Charge, RightKeyLeavesOnlyOnAStrongSupply) {
    struct Row {
        const char* name;
        double uext;
        bool leaves;
    };
    const Row rows[] = {
        {"strong supply, trickle", kStrong, true},
        {"weak supply, trickle", kTrickle, false},
        {"quick charge", kQuick, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        double t_end_s = 0;
        at = [&](double t) {
            t_end_s = t;
            if (t > 20)
                Charger(false); // ends a run the key did not end
        };
        EXPECT_EQ(RunCharge(r.uext, "-:3000 R"), r.leaves);
        if (r.leaves) {
            EXPECT_LT(t_end_s, 3.5); // the key comes 3.2 s after the start
            EXPECT_EQ(run.count(16), 1);
        } else {
            EXPECT_GT(t_end_s, 20);
        }
        run.stop();
        run.restart();
    }
}

TEST_F(Charge, ShortDisagreementKeepsTheMode) {
    u32 trickle_at_8 = 0;
    at = [&](double t) {
        Charger(!(t > 5.1 && t < 6.1) && t < 30);
        if (t > 8 && !trickle_at_8)
            trickle_at_8 = charge.trickle_seconds;
    };
    EXPECT_FALSE(RunCharge(kTrickle));
    // The second without the charger still counted as trickle charge.
    EXPECT_GE(trickle_at_8, 7u);
    EXPECT_EQ(phases.front(), 0);
    EXPECT_EQ(phases[1], 1); // only when it was gone for good
    EXPECT_EQ(charge.quick_seconds, 0);
}

TEST_F(Charge, QuickCounterStopsAt65535) {
    bool set = false;
    at = [&](double t) {
        if (!set && charge.quick_seconds == 3) {
            charge.quick_seconds = 65530;
            set = true;
        }
        Charger(t < 15);
    };
    EXPECT_FALSE(RunCharge(kQuick));
    EXPECT_EQ(charge.quick_seconds, 65535);
    EXPECT_EQ(charge.trickle_seconds, 0u);
}

TEST_F(Charge, QuickChargeShowsItsTimeAndAnimates) {
    Picture label = Reference([] { PrintWithFont('l', 42, 4, 18, GetString(255)); });
    std::vector<int> tops; // top segment rows of the battery, sampled
    bool label_seen = false;
    at = [&](double t) {
        if (t > 3 && !label_seen)
            label_seen = Region(TakePicture(), 42, DSP_COLUMNS, 4, 5) ==
                         Region(label, 42, DSP_COLUMNS, 4, 5);
        if (timer_ticks % 29 == 0 && t > 1 && t < 4)
            tops.push_back(WrittenByte(CHARGE_BATTERY_X + 10, 6));
        Charger(t < 5);
    };
    EXPECT_FALSE(RunCharge(kQuick));
    EXPECT_TRUE(label_seen);
    // The fill rises and falls with the animation.
    bool changes = false;
    for (size_t i = 1; i < tops.size(); i++)
        changes |= tops[i] != tops[0];
    EXPECT_TRUE(changes);
}

TEST_F(Charge, FullChargeAfterSevenHoursOfTrickle) {
    bool set = false;
    s16 start_mv = 0;
    at = [&](double t) {
        if (!set && charge.trickle_seconds == 2) {
            charge.trickle_seconds = 25200;
            set = true;
        }
        if (charge.start_mv && !start_mv) {
            start_mv = charge.start_mv;
            Supply(3050, kTrickle); // the pack's voltage keeps rising
        }
        Charger(t < 45);
    };
    bool dim_seen = false;
    auto look = at;
    at = [&](double t) {
        look(t);
        dim_seen |= bl_color == BL_DIM;
    };
    EXPECT_FALSE(RunCharge(kTrickle));
    // The light went off after its 7 s, then the check began.
    EXPECT_GT(start_mv, 2900);
    EXPECT_TRUE(dim_seen);
}

} // namespace
