/*
 * Drives the simulator's `env` and `gas` console commands through a SimConsole and checks that
 * each accepted value reaches the shared environment and the analog, catalytic and panel models.
 * It also checks that refused values leave the power-on environment untouched. The fixture
 * registers the environment commands, resets sim_env to a default SimEnvironment and pushes it
 * into every model with sim_env_apply_all, so each test starts from the same values. Gas ramps are
 * advanced by calling sim_auto_sensor_control by hand, one call per step, so each test decides
 * exactly how many steps run.
 */
#include "SimAdc.h"
#include "SimConsole.h"
#include "SimEnvCommands.h"
#include "SimEnvironment.h"
#include "SimPanel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

class EnvCommands : public testing::Test {
protected:
    void SetUp() override {
        // Command output goes to out_, which is where the bare `env` listing is searched later.
        SimAddEnvironmentCommands(console_, out_);
        // The environment is global state shared by all tests; resetting and applying it here
        // keeps values set by an earlier test out of the models.
        sim_env = SimEnvironment{};
        sim_env_apply_all();
    }
    // Clears error_ first so a test sees only the message of this line; returns whether the
    // command succeeded.
    bool Run(const std::string& line) {
        error_.clear();
        return console_.execute(line, 0, error_);
    }
    std::ostringstream out_, err_;
    SimConsole console_{out_, err_};
    std::string error_;
};

// Each accepted control is checked on the model that uses it: temp reaches both the ADC and the
// pellistor model, and the words on and off become 1 and 0 for the bridge power error.
TEST_F(EnvCommands, ControlsReachTheAnalogModel) {
    ASSERT_TRUE(Run("env temp -12.5")) << error_;
    EXPECT_DOUBLE_EQ(sim_adc.temperature, -12.5);
    EXPECT_DOUBLE_EQ(sim_pl.temperature, -12.5);
    ASSERT_TRUE(Run("env ubat 2350")) << error_;
    EXPECT_DOUBLE_EQ(sim_adc.ubat, 2350);
    ASSERT_TRUE(Run("env uext 0")) << error_;
    EXPECT_DOUBLE_EQ(sim_adc.uext, 0);
    ASSERT_TRUE(Run("env plpowererror on")) << error_;
    EXPECT_EQ(sim_adc.bridge_power_error, 1);
    ASSERT_TRUE(Run("env plpowererror off")) << error_;
    EXPECT_EQ(sim_adc.bridge_power_error, 0);
    ASSERT_TRUE(Run("env charger on")) << error_;
    EXPECT_TRUE(sim_panel.charger);
    // Only an increase of the change counter matters, not its exact value, so the snapshot is
    // taken just before the change.
    uint32_t changes = sim_env.changes;
    ASSERT_TRUE(Run("env ubat 3500"));
    EXPECT_GT(sim_env.changes, changes); // the face's slider follows

    // Bare `env` lists the current values as `name value` lines, with on or off for switches; the
    // searches include the newline so that 'ubat 3500' cannot match a longer number.
    ASSERT_TRUE(Run("env"));
    EXPECT_NE(out_.str().find("ubat 3500\n"), std::string::npos) << out_.str();
    EXPECT_NE(out_.str().find("charger on\n"), std::string::npos) << out_.str();
}

// Each number lies just past one end of its control's range; trailing junk, an unknown word, an
// unknown control and a missing value must be refused as well.
TEST_F(EnvCommands, ValuesOutsideTheControlsAreRefused) {
    const char* const bad[] = {
        "env temp 60.1", "env temp -20.5", "env ubat 1499",     "env ubat 3501", "env uext -1",
        "env uext 2501", "env temp 20x",   "env charger maybe", "env wind 3",    "env temp",
    };
    for (const char* line : bad) {
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_FALSE(error_.empty()) << line;
    }
    // The defaults survive every refused line, so a failing command changes nothing in the
    // environment.
    EXPECT_DOUBLE_EQ(sim_env.temperature_c, 20);
    EXPECT_DOUBLE_EQ(sim_env.ubat_mv, 3000);
    EXPECT_DOUBLE_EQ(sim_env.uext_mv, 2500);
}

// A target is reached in equal steps: 2.5 over the default 50 steps gives a step of 0.05, and
// after the 50th control call the concentration equals the target exactly.
TEST_F(EnvCommands, GasRampsTheInputInTenthSecondSteps) {
    ASSERT_TRUE(Run("gas pl 2.5")) << error_;
    EXPECT_EQ(sim_auto_sensor_controller_pl.active, 1);
    EXPECT_DOUBLE_EQ(sim_auto_sensor_controller_pl.step, 2.5 / 50);
    for (int i = 0; i < 50; i++)
        sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_pl.concentration, 2.5);

    // Input 3 with 4 steps: one step moves ec_norm[2] a quarter of the way from 20.9 to 10, i.e.
    // 20.9 - 2.725 = 18.175, and the ADC signal ec[3] follows as 65 mV per unit plus 200 mV.
    ASSERT_TRUE(Run("gas 3 10 4")) << error_;
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_env.ec_norm[2], 20.9 + (10 - 20.9) / 4);
    EXPECT_DOUBLE_EQ(sim_adc.ec[3], 65 * sim_env.ec_norm[2] + 200);

    // With one step the target is reached in a single call: ec1 at 100 gives 18 × 100 + 200 = 2000
    // mV. The value '1e2' shows that exponent notation is accepted.
    ASSERT_TRUE(Run("gas ec1 1e2 1")) << error_;
    sim_auto_sensor_control(nullptr);
    EXPECT_DOUBLE_EQ(sim_adc.ec[1], 18 * 100 + 200);

    ASSERT_TRUE(Run("gas 7 5")); // no such input: ignored, as the ramps do
}

// Each failure leaves its exact message in error_.
TEST_F(EnvCommands, GasArgumentErrors) {
    struct Row {
        const char* line;
        const char* error;
    };
    const Row rows[] = {
        {"gas pl", "Arg error: 2 or 3 arguments needed"},
        {"gas pl 1 2 3", "Arg error: 2 or 3 arguments needed"},
        // Gas names need the memory of a running instrument.
        {"gas co 5", "No gas is known by name before the instrument is on (its memory loads "
                     "then); name the input: ec1, ec2, ec3 or pl"},
        {"gas pl 2.5x", "Error: invalid argument 2"},
        {"gas pl nan", "Error: invalid argument 2"},
        {"gas pl 2.5 fast", "Error: invalid argument 3"},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(Run(r.line)) << r.line;
        EXPECT_EQ(error_, r.error) << r.line;
    }
    // The pl ramp stays inactive, so even 'gas pl 2.5 fast', whose value did parse, started
    // nothing before its third argument failed.
    EXPECT_EQ(sim_auto_sensor_controller_pl.active, 0);
}

} // namespace
