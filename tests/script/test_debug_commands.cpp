// The console twins of the option and debug windows, against the host hooks
// the firmware calls and the firmware data they change.
#include "SimAdc.h"
#include "SimConsole.h"
#include "SimCore.h"
#include "SimDebugActions.h"
#include "SimDebugCommands.h"
#include "SimEnvironment.h"
#include "SimHost.h"
#include "SimStatusOverride.h"
#include "SimValues.h"
#include "SimWatch.h"
#include "cnv.h"
#include "eep.h"
#include "main.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Registers the core values and adds the debug commands to a console that writes to in-memory
// streams. This fixture does not reset globals such as gas.status, sim_status_flags, sim_switches
// or sim_core, so each test sets whatever it later reads.
class DebugCommands : public ::testing::Test {
protected:
    void SetUp() override {
        sim_values_register_core();
        SimAddDebugCommands(console_, out_);
    }
    // Clears error_ first so that any message checked afterwards comes from this line alone.
    bool Run(const std::string& line) {
        error_.clear();
        return console_.execute(line, 0, error_);
    }
    // The firmware's status evaluation ends with the hook for each sensor.
    void Evaluate(const u16 own[5]) {
        // Writes each sensor's own word first and then calls sim_notify(5, s), so an active
        // override can replace that word after it has been set, in the same order the firmware
        // uses.
        for (int s = 0; s < 5; s++) {
            gas.status[s] = own[s];
            sim_notify(5, s);
        }
    }

    std::ostringstream out_, err_;
    SimConsole console_{out_, err_};
    std::string error_;
};

// Own status words per sensor for Evaluate; the override word 0x0009 differs from each of them, so
// any replaced sensor shows up.
const u16 kOwn[5] = {0x0000, 0x0100, 0x0040, 0x0000, 0x1000};

} // namespace

TEST_F(DebugCommands, OverrideReplacesOnlyTheSelectedSensor) {
    // The boxes alone change nothing while the override is off.
    ASSERT_TRUE(Run("statusflags set AL1 STEL")) << error_;
    // AL1 is 0x0001 and STEL is 0x0008, as EveryBoxHasItsBit lists.
    EXPECT_EQ(sim_status_flags, 0x0009);
    Evaluate(kOwn);
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(gas.status[s], kOwn[s]) << "sensor " << s;

    // "on 2" applies the flags to sensor 2 only; the other four keep their own words.
    ASSERT_TRUE(Run("statusflags on 2")) << error_;
    Evaluate(kOwn);
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(gas.status[s], s == 2 ? 0x0009 : kOwn[s]) << "sensor " << s;

    // Another sensor on the spinner, then the override off again.
    ASSERT_TRUE(Run("statusflags on 4")) << error_;
    Evaluate(kOwn);
    // Choosing sensor 4 gives sensor 2 back its own word.
    EXPECT_EQ(gas.status[2], kOwn[2]);
    EXPECT_EQ(gas.status[4], 0x0009);
    ASSERT_TRUE(Run("statusflags off")) << error_;
    Evaluate(kOwn);
    for (int s = 0; s < 5; s++)
        EXPECT_EQ(gas.status[s], kOwn[s]) << "sensor " << s;

    ASSERT_TRUE(Run("statusflags")) << error_;
    // After off, the query still reports the last chosen sensor and flags, ready for the next
    // "on".
    EXPECT_EQ(out_.str(), "override off, sensor 4, flags 0x0009 (AL1+STEL)\n");
}

TEST_F(DebugCommands, EveryBoxHasItsBit) {
    struct Case {
        const char* flags;
        uint16_t word;
    };
    // Names are case-insensitive, hex words and names are ORed together, and a repeated name sets
    // its bit only once.
    const Case cases[] = {
        {"WUP", 0x1000},      {"PWR/FLT", 0x0800}, {"TEMP", 0x0400},   {"ADH", 0x0200},
        {"ADL", 0x0100},      {"MBE", 0x0040},     {"MBB", 0x0020},    {"TWA", 0x0010},
        {"STEL", 0x0008},     {"AL3", 0x0004},     {"AL2", 0x0002},    {"AL1", 0x0001},
        {"al1 stel", 0x0009}, {"none", 0x0000},    {"0x0801", 0x0801}, {"AL2 0x0100", 0x0102},
        {"AL1 AL1", 0x0001},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string("statusflags set ") + c.flags)) << c.flags << ": " << error_;
        EXPECT_EQ(sim_status_flags, c.word) << c.flags;
    }
    // All twelve boxes together, as the window forms the word.
    uint16_t all = 0;
    for (const SimStatusFlagName& f : kSimStatusFlagNames)
        all |= f.bit;
    // The twelve bits leave 0x0080 and the top three bits (0xE000) unused.
    EXPECT_EQ(all, 0x1F7F);
    // The text follows a fixed order of names, not the order of bit values.
    EXPECT_EQ(sim_status_flag_text(0x1F7F),
              "WUP+PWR/FLT+ADL+ADH+MBB+MBE+TEMP+AL1+AL2+AL3+STEL+TWA");
    EXPECT_EQ(sim_status_flag_text(0), "none");
}

TEST_F(DebugCommands, BadOverrideLinesChangeNothing) {
    ASSERT_TRUE(Run("statusflags set TWA"));
    ASSERT_TRUE(Run("statusflags on 1"));
    // Unknown names, a word over 16 bits, sensors outside 0 to 4, and missing or extra arguments
    // must each fail with a message.
    const char* const bad[] = {
        "statusflags set AL4",   "statusflags set",         "statusflags set AL1 0x10000",
        "statusflags on 5",      "statusflags on -1",       "statusflags on x",
        "statusflags on",        "statusflags maybe",       "statusflags off 2",
        "statusflags defective", "statusflags defective 7",
    };
    for (const char* line : bad) {
        EXPECT_FALSE(Run(line)) << line;
        EXPECT_FALSE(error_.empty()) << line;
    }
    // The state set before the bad lines (TWA on sensor 1) must survive all of them.
    EXPECT_EQ(sim_status_flags, 0x0010);
    EXPECT_TRUE(sim_switches.status_override);
    EXPECT_EQ(sim_switches.status_override_sensor, 1);
}

TEST_F(DebugCommands, DefectiveNeedsARunningInstrument) {
    // With the instrument off the command fails, its message contains "off", and no sensor is
    // marked defective.
    sim_core.running = 0;
    EXPECT_FALSE(Run("statusflags defective 2"));
    EXPECT_NE(error_.find("off"), std::string::npos) << error_;
    EXPECT_NE(sensors[2].state, SENSOR_DEFECTIVE);

    sim_core.running = 1;
    ASSERT_TRUE(Run("statusflags defective 2")) << error_;
    EXPECT_EQ(sensors[2].state, SENSOR_DEFECTIVE);
    EXPECT_NE(sensors[1].state, SENSOR_DEFECTIVE);
    // Puts running back to 0 so that later tests start with the instrument off.
    sim_core.running = 0;
}

TEST_F(DebugCommands, LanguagePairsAndRedraw) {
    struct Case {
        const char* word;
        uint8_t group, variant;
        u8 sprache;
    };
    // Spanish and the languages without texts fall back to French.
    const Case cases[] = {
        {"de", 0, 0, 0}, {"uk", 1, 0, 1}, {"us", 1, 1, 1}, {"fr", 2, 0, 2},
        {"es", 2, 0, 2}, {"fi", 2, 0, 2}, {"pl", 2, 0, 2}, {"ru", 2, 0, 2},
    };
    // While running, a language change reaches sprache and redraw at once;
    // LanguageBeforePowerOnWaitsForTheStartUp covers the instrument off.
    sim_core.running = 1;
    for (const Case& c : cases) {
        redraw = 0;
        ASSERT_TRUE(Run(std::string("language ") + c.word)) << error_;
        EXPECT_EQ(sim_core.language_group, c.group) << c.word;
        EXPECT_EQ(sim_core.language_variant, c.variant) << c.word;
        EXPECT_EQ(sprache, c.sprache) << c.word;
        EXPECT_EQ(redraw, 2) << c.word << ": the display is redrawn in full";
        int64_t v = -1;
        ASSERT_TRUE(sim_value_get("sim.language", &v));
        // sim.language is compared with the code of the word itself, not with its fallback group.
        EXPECT_EQ(v, sim_language_from_word(c.word));
    }
    // The loop ended on ru, which leaves lel_standard 0; choosing us switches it to 1.
    EXPECT_EQ(device.lel_standard, 0);
    ASSERT_TRUE(Run("language us"));
    EXPECT_EQ(device.lel_standard, 1);

    ASSERT_TRUE(Run("language")) << error_;
    EXPECT_EQ(out_.str(), "language us\n");
    EXPECT_FALSE(Run("language it"));
    EXPECT_FALSE(Run("language de fr"));
    // Both refused lines leave the group set by us in place.
    EXPECT_EQ(sim_core.language_group, 1);
    sim_core.running = 0;
}

TEST_F(DebugCommands, LanguageBeforePowerOnWaitsForTheStartUp) {
    sim_core.running = 0;
    sprache = 0;
    redraw = 0;
    ASSERT_TRUE(Run("language fr")) << error_;
    EXPECT_EQ(sim_core.language_group, 2);
    EXPECT_EQ(sprache, 0) << "the firmware takes it from the start-up hook";
    EXPECT_EQ(redraw, 0);
    // sim_notify(2, 0) plays the start-up hook, which then takes the language chosen while the
    // instrument was off.
    sim_notify(2, 0);
    EXPECT_EQ(sprache, 2);
}

TEST_F(DebugCommands, DebugActions) {
    // sdcard-check sets the 0x04 bit in the device options: 0x91 becomes 0x95, and a second run
    // leaves 0x95.
    i2c_int[INT_DEVICE_OPTIONS] = 0x91;
    ASSERT_TRUE(Run("debug-actions sdcard-check")) << error_;
    EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS], 0x95);
    ASSERT_TRUE(Run("debug-actions sdcard-check")) << error_;
    EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS], 0x95);

    // "Do not modify internal data" keeps the start-up hook off the record.
    ASSERT_TRUE(Run("debug-actions keep-internal on")) << error_;
    // The record is cleared so the hook's write to INT_VARIANT shows: it stays 0 with
    // keep-internal on and becomes 2 with it off.
    std::memset(i2c_int, 0, INT_SIZE);
    sim_notify(2, 0);
    EXPECT_EQ(i2c_int[INT_VARIANT], 0);
    ASSERT_TRUE(Run("debug-actions keep-internal off")) << error_;
    sim_notify(2, 0);
    EXPECT_EQ(i2c_int[INT_VARIANT], 2);

    ASSERT_TRUE(Run("debug-actions freeze on")) << error_;
    EXPECT_TRUE(sim_switches.startup_config_freeze);
    ASSERT_TRUE(Run("debug-actions")) << error_;
    // The bare command prints both switches, one per line.
    EXPECT_EQ(out_.str(), "freeze on\nkeep-internal off\n");
    ASSERT_TRUE(Run("debug-actions freeze off")) << error_;
    EXPECT_FALSE(sim_switches.startup_config_freeze);

    for (const char* line : {"debug-actions freeze", "debug-actions freeze maybe",
                             "debug-actions sdcard", "debug-actions keep-internal 2"})
        EXPECT_FALSE(Run(line)) << line;
}

TEST_F(DebugCommands, WatchList) {
    ASSERT_TRUE(Run("unwatch all")) << error_;
    EXPECT_TRUE(sim_watch_names().empty());
    // The change counter is compared rather than read as a value, so any change to the list makes
    // it differ.
    uint32_t changes = sim_watch_changes();
    ASSERT_TRUE(Run("watch device.state sim.status_flags")) << error_;
    EXPECT_NE(sim_watch_changes(), changes);
    sim_status_flags = 0x0009;
    ASSERT_TRUE(Run("watch")) << error_;
    EXPECT_EQ(out_.str(),
              "device.state = " + std::to_string(device.state) + "\nsim.status_flags = 9\n");

    // An unknown name adds nothing, not even the good ones before it.
    EXPECT_FALSE(Run("watch sec no.such.value"));
    EXPECT_NE(error_.find("no.such.value"), std::string::npos);
    EXPECT_EQ(sim_watch_names().size(), 2u);
    ASSERT_TRUE(Run("watch device.state"));
    EXPECT_EQ(sim_watch_names().size(), 2u) << "no name twice";

    // sec was never added, so unwatching it fails.
    EXPECT_FALSE(Run("unwatch sec"));
    ASSERT_TRUE(Run("unwatch device.state")) << error_;
    ASSERT_EQ(sim_watch_names().size(), 1u);
    EXPECT_EQ(sim_watch_names()[0], "sim.status_flags");
    EXPECT_FALSE(Run("unwatch"));
}

TEST_F(DebugCommands, AdcTableFollowsTheTemperature) {
    sim_adc.setTemperatureInCelsius(20);
    ASSERT_TRUE(Run("adc")) << error_;
    std::string cold = out_.str();
    std::istringstream lines(cold);
    int ch, digits, n = 0;
    // Reads channel and digit pairs until the stream ends; channels must come in order from 0 and
    // match both the direct getter and the adc.vchannel value.
    while (lines >> ch >> digits) {
        EXPECT_EQ(ch, n);
        EXPECT_EQ(digits, sim_get_vchannel_digits((unsigned char)ch));
        int64_t v;
        ASSERT_TRUE(sim_value_get("adc.vchannel[" + std::to_string(ch) + "]", &v));
        EXPECT_EQ(v, digits);
        n++;
    }
    // Exactly sixteen channels are expected in the table.
    EXPECT_EQ(n, 16);
    // The board thermistor's channel moves with the temperature.
    int before = sim_get_vchannel_digits(14);
    sim_adc.setTemperatureInCelsius(50);
    EXPECT_NE(sim_get_vchannel_digits(14), before);
    // adc accepts no arguments.
    EXPECT_FALSE(Run("adc 3"));
}

TEST_F(DebugCommands, Pl100VolSetsTheCatalyticGasAtOnce) {
    // sim_env.changes is a counter, so any change after the command shows the dials were told.
    uint32_t changes = sim_env.changes;
    ASSERT_TRUE(Run("pl100vol 42.5")) << error_;
    EXPECT_DOUBLE_EQ(sim_pl.concentration, 42.5);
    EXPECT_DOUBLE_EQ(sim_env.pl_concentration, 42.5);
    EXPECT_NE(sim_env.changes, changes) << "the dials follow";
    // Missing, negative, above 100, non-numeric, nan and extra arguments are refused, and the
    // concentration stays at 42.5.
    for (const char* line : {"pl100vol", "pl100vol -1", "pl100vol 100.5", "pl100vol x",
                             "pl100vol nan", "pl100vol 1 2"})
        EXPECT_FALSE(Run(line)) << line;
    EXPECT_DOUBLE_EQ(sim_pl.concentration, 42.5);
}
