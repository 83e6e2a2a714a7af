// The tool windows' controls against the host models they drive (widgets
// only, no window is shown).
#include "SimAdc.h"
#include "SimChargeWindow.h"
#include "SimCore.h"
#include "SimDebugActions.h"
#include "SimDebugActionsWindow.h"
#include "SimDisplay.h"
#include "SimEnvWindow.h"
#include "SimEnvironment.h"
#include "SimHost.h"
#include "SimMainWindow.h"
#include "SimOtherWindows.h"
#include "SimPanel.h"
#include "SimScreenshotWindow.h"
#include "SimStatusFlagsWindow.h"
#include "eep.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Output.H>
#include <FL/Fl_Value_Slider.H>

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets a widget's value and then runs its callback, as a user's change would; setting value()
// alone does not call the callback in FLTK.
template <typename W, typename V> void Operate(W* w, V value) {
    w->value(value);
    w->do_callback();
}

} // namespace

// One control can drive several models: the temperature reaches both the ADC and the PL model, and
// the PL dial also moves the environment's copy and its change counter.
TEST(EnvWindow, ControlsReachTheAnalogModels) {
    SimEnvWindow w;
    Operate(w.simtemp, 37.5);
    EXPECT_DOUBLE_EQ(sim_adc.temperature, 37.5);
    EXPECT_DOUBLE_EQ(sim_pl.temperature, 37.5);
    Operate(w.slider_uext, 1200.0);
    EXPECT_DOUBLE_EQ(sim_adc.uext, 1200);
    Operate(w.check_cause_power_error, 1);
    EXPECT_EQ(sim_adc.bridge_power_error, 1);
    Operate(w.check_cause_power_error, 0);
    EXPECT_EQ(sim_adc.bridge_power_error, 0);
    uint32_t changes = sim_env.changes;
    Operate(w.dial_pl_100vol, 42.0);
    EXPECT_DOUBLE_EQ(sim_pl.concentration, 42);
    EXPECT_DOUBLE_EQ(sim_env.pl_concentration, 42) << "the face's PL dial follows";
    EXPECT_NE(sim_env.changes, changes);
}

// refresh copies the environment and panel values into the widgets; each change counter is raised
// together with its values.
TEST(EnvWindow, FollowsTheConsoleAndThePump) {
    SimEnvWindow w;
    sim_env.temperature_c = -5;
    sim_env.uext_mv = 800;
    sim_env.pl_power_error = true;
    sim_env.changes++;
    sim_panel.bar_active = 200;
    sim_panel.bar_passive = 17;
    sim_panel.changes++;
    w.refresh();
    EXPECT_DOUBLE_EQ(w.simtemp->value(), -5);
    EXPECT_DOUBLE_EQ(w.slider_uext->value(), 800);
    EXPECT_EQ(w.check_cause_power_error->value(), 1);
    // Fl_Progress holds a float, hence the float comparison.
    EXPECT_FLOAT_EQ(w.progress_pl_active->value(), 200);
    EXPECT_FLOAT_EQ(w.progress_pl_passive->value(), 17);
}

// refreshAdc fills the table with each virtual channel's digits as read at that moment; the table
// is a snapshot, not a live view.
TEST(EnvWindow, RefreshReadsEveryChannel) {
    SimEnvWindow w;
    sim_adc.setTemperatureInCelsius(0);
    w.refreshAdc();
    for (int ch = 0; ch < NVCHANNELS; ch++)
        EXPECT_EQ(w.adc_digits[ch]->value(), sim_get_vchannel_digits((unsigned char)ch)) << ch;
    // Until the next press the table keeps what it read.
    double cold = w.adc_digits[14]->value();
    sim_adc.setTemperatureInCelsius(55);
    EXPECT_EQ(w.adc_digits[14]->value(), cold);
    w.refreshAdc();
    EXPECT_NE(w.adc_digits[14]->value(), cold);
}

TEST(EnvWindow, SupplyMovesByTheMillivolt) {
    // An arrow key nudges a slider by one step: both supply sliders reach
    // every millivolt.
    SimEnvWindow env;
    SimChargeWindow charge;
    for (Fl_Value_Slider* s : {env.slider_uext, charge.uext}) {
        Operate(s, 2500.0);
        // Setting Fl::e_keysym lets handle(FL_KEYBOARD) see a Left key without a real event;
        // handle returns 1 when the slider takes the key.
        Fl::e_keysym = FL_Left;
        EXPECT_EQ(s->handle(FL_KEYBOARD), 1);
        EXPECT_DOUBLE_EQ(s->value(), 2499);
        EXPECT_DOUBLE_EQ(sim_adc.uext, 2499);
    }
}

// The charger box sets and clears sim_panel.charger, and refresh carries a console change back
// into the box.
TEST(ChargeWindow, ChargerAndSupply) {
    SimChargeWindow w;
    Operate(w.charge, 1);
    EXPECT_TRUE(sim_panel.charger);
    Operate(w.uext, 1800.0);
    EXPECT_DOUBLE_EQ(sim_adc.uext, 1800);
    Operate(w.charge, 0);
    EXPECT_FALSE(sim_panel.charger);
    sim_panel.charger = true;
    w.refresh();
    EXPECT_EQ(w.charge->value(), 1);
}

// Each box, found by its label, sets exactly its own bit and clearing it leaves zero; two boxes
// together OR their bits.
TEST(StatusFlagsWindow, BoxesFormTheWord) {
    SimStatusFlagsWindow w;
    struct Case {
        const char* label;
        uint16_t bit;
    };
    const Case cases[] = {
        {"WUP", 0x1000},  {"PWR/FLT", 0x0800}, {"TEMP", 0x0400}, {"ADH", 0x0200},
        {"ADL", 0x0100},  {"MBE", 0x0040},     {"MBB", 0x0020},  {"TWA", 0x0010},
        {"STEL", 0x0008}, {"AL3", 0x0004},     {"AL2", 0x0002},  {"AL1", 0x0001},
    };
    for (const Case& c : cases) {
        Fl_Check_Button* box = nullptr;
        for (Fl_Check_Button* b : w.flag_boxes)
            if (SimLabelMatches(b->label(), c.label))
                box = b;
        ASSERT_NE(box, nullptr) << c.label;
        Operate(box, 1);
        EXPECT_EQ(sim_status_flags, c.bit) << c.label;
        Operate(box, 0);
        EXPECT_EQ(sim_status_flags, 0) << c.label;
    }
    // AL1 (0x0001) and STEL (0x0008) together give 0x0009.
    Operate(w.flag_boxes[7], 1);  // AL1
    Operate(w.flag_boxes[10], 1); // STEL
    EXPECT_EQ(sim_status_flags, 0x0009);

    // With the override on for sensor 2, SimOverrideGasStatusFlags replaces that sensor's word
    // with the window's 0x0009 and leaves sensor 3's 0x0100 alone.
    Operate(w.spinner_status_flags, 2.0);
    EXPECT_EQ(sim_switches.status_override_sensor, 2);
    Operate(w.override_status_flags, 1);
    EXPECT_TRUE(sim_switches.status_override);
    uint16_t status = 0x0100;
    SimOverrideGasStatusFlags(2, &status);
    EXPECT_EQ(status, 0x0009);
    status = 0x0100;
    SimOverrideGasStatusFlags(3, &status);
    EXPECT_EQ(status, 0x0100);
}

// 0x0840 is PWR/FLT (0x0800) plus MBE (0x0040); each box must show whether its own bit is in that
// word.
TEST(StatusFlagsWindow, FollowsTheConsole) {
    SimStatusFlagsWindow w;
    sim_status_flags = 0x0840; // PWR/FLT, MBE
    sim_switches.status_override = true;
    sim_switches.status_override_sensor = 4;
    w.refresh();
    EXPECT_EQ(w.spinner_status_flags->value(), 4);
    EXPECT_EQ(w.override_status_flags->value(), 1);
    for (int i = 0; i < kSimStatusFlagCount; i++)
        EXPECT_EQ(w.flag_boxes[i]->value(), (kSimStatusFlagNames[i].bit & 0x0840) ? 1 : 0)
            << kSimStatusFlagNames[i].name;
}

// With the instrument off, the defective box is reset to unchecked, so its state shows that
// nothing was done.
TEST(StatusFlagsWindow, DefectiveNeedsTheInstrumentOn) {
    SimStatusFlagsWindow w;
    sim_core.running = 0;
    Operate(w.spinner_status_flags, 1.0);
    Operate(w.status_flag_defective, 1);
    EXPECT_EQ(w.status_flag_defective->value(), 0) << "nothing happened, the box says so";
}

// Only the first four languages are active; the others still map to group 2, variant 0 when set.
TEST(ScreenshotWindow, LanguageButtons) {
    SimScreenshotWindow w;
    struct Case {
        const char* label;
        uint8_t group, variant;
        bool active;
    };
    const Case cases[] = {
        {"German", 0, 0, true},   {"English (UK)", 1, 0, true}, {"English (US)", 1, 1, true},
        {"French", 2, 0, true},   {"Spanish", 2, 0, false},     {"Polish", 2, 0, false},
        {"Finnish", 2, 0, false}, {"Russian", 2, 0, false},
    };
    for (int i = 0; i < SimScreenshotWindow::kLanguageButtons; i++) {
        const Case& c = cases[i];
        Fl_Round_Button* b = w.language[i];
        ASSERT_STREQ(b->label(), c.label);
        EXPECT_EQ(b->active() != 0, c.active) << c.label;
        // Picked, then "Set".
        sim_core.setLanguage(0);
        // setonly ticks this radio button and unticks the rest, which the inner loop checks after
        // Set.
        b->setonly();
        w.set_language->do_callback();
        EXPECT_EQ(sim_core.language_group, c.group) << c.label;
        EXPECT_EQ(sim_core.language_variant, c.variant) << c.label;
        for (int j = 0; j < SimScreenshotWindow::kLanguageButtons; j++)
            EXPECT_EQ(w.language[j]->value(), j == i ? 1 : 0) << c.label;
    }
    // The console's language moves the buttons.
    sim_set_language(1);
    w.refresh();
    EXPECT_EQ(w.language[1]->value(), 1);
    EXPECT_EQ(w.tickedLanguage(), 1);
}

// Both settings reach sim_shot_settings, and refresh carries a console change back into the
// auto-shot box.
TEST(ScreenshotWindow, Settings) {
    SimScreenshotWindow w;
    Operate(w.autoshot, 1);
    Operate(w.choice_bw_shot, 1);
    EXPECT_TRUE(sim_shot_settings.auto_shot);
    EXPECT_TRUE(sim_shot_settings.printable);
    sim_shot_settings.auto_shot = false;
    w.refresh();
    EXPECT_EQ(w.autoshot->value(), 0);
}

// The button ORs 0x04 into the option byte and keeps the 0x80 already set: 0x80 | 0x04 = 0x84.
TEST(DebugActionsWindow, SwitchesAndTheOptionBit) {
    SimDebugActionsWindow w;
    i2c_int[INT_DEVICE_OPTIONS] = 0x80;
    w.set_sdcard_check->do_callback();
    EXPECT_EQ(i2c_int[INT_DEVICE_OPTIONS], 0x84);
    Operate(w.startup_config_freeze, 1);
    EXPECT_TRUE(sim_switches.startup_config_freeze);
    Operate(w.do_not_modify_internal_data, 1);
    EXPECT_TRUE(sim_switches.do_not_modify_internal_data);
    sim_switches.startup_config_freeze = false;
    w.refresh();
    EXPECT_EQ(w.startup_config_freeze->value(), 0);
}

// Console names match labels with underscores for spaces and case ignored, but only as a whole: a
// prefix or a longer name fails, and a null label matches nothing, not even the empty name.
TEST(ToolWindows, LabelsAsTheConsoleNamesThem) {
    struct Case {
        const char* label;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"Additional controls", "Additional_controls", true},
        {"Additional controls", "additional_CONTROLS", true},
        {"Set OPTS_SDCARD_CHECK", "Set_OPTS_SDCARD_CHECK", true},
        {"Temp (mV)", "Temp_(mV)", true},
        {"Temp (mV)", "Temp", false},
        {"Debug", "DebugWatch", false},
        {"DebugWatch", "Debug", false},
        {"", "", true},
        {nullptr, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimLabelMatches(c.label, c.name), c.match)
            << (c.label ? c.label : "(null)") << " / " << c.name;
}

// "K730 Simulator (Apr  3 2013)": the model name and the build date.
static bool IsTitleWithBuildDate(const std::string& t) {
    const std::string head = "K730 Simulator (";
    // The expected length is the head plus the 11 characters of the date and the closing
    // parenthesis.
    if (t.size() != head.size() + 12 || t.compare(0, head.size(), head) != 0 || t.back() != ')')
        return false;
    const std::string d = t.substr(head.size(), 11); // "Mmm dd yyyy"
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Checks the layout of the standard __DATE__ text: a capitalised three-letter month, a day
    // padded with a space or led by 1 to 3, then a four-digit year.
    return d[0] >= 'A' && d[0] <= 'Z' && d[1] >= 'a' && d[1] <= 'z' && d[2] >= 'a' && d[2] <= 'z' &&
           d[3] == ' ' && (d[4] == ' ' || (d[4] >= '1' && d[4] <= '3')) && digit(d[5]) &&
           d[6] == ' ' && digit(d[7]) && digit(d[8]) && digit(d[9]) && digit(d[10]);
}

// SimFindWindow finds the main window by its whole title or by the model name before the
// parenthesis, ignoring case and with underscores for spaces; part of the model name, or the name
// with the parenthesis begun, gives nullptr.
TEST(ToolWindows, MainWindowByTitleOrModelName) {
    EXPECT_TRUE(IsTitleWithBuildDate(kSimMainWindowTitle)) << kSimMainWindowTitle;
    EXPECT_TRUE(IsTitleWithBuildDate("K730 Simulator (Dec 13 2026)"));
    EXPECT_FALSE(IsTitleWithBuildDate("K730 Simulator"));
    EXPECT_FALSE(IsTitleWithBuildDate("K730 Simulator (13.12.2026)"));
    Fl_Window main(100, 100, "K730 Simulator (Apr  3 2013)");
    sim_set_main_window(&main);
    EXPECT_EQ(SimFindWindow("K730_Simulator"), &main);
    EXPECT_EQ(SimFindWindow("k730 simulator (apr  3 2013)"), &main);
    EXPECT_EQ(SimFindWindow("K730"), nullptr);
    EXPECT_EQ(SimFindWindow("K730_Simulator_("), nullptr);
    // Clearing the main window keeps later tests from finding this one after it is destroyed.
    sim_set_main_window(nullptr);
}

// EXPECT_EXIT runs the closing call in a child process, so its exit with code 0 does not end the
// test run; a tool window is only hidden.
TEST(ToolWindowsDeathTest, ClosingTheMainWindowEndsTheProcess) {
    Fl_Window main(100, 100, "K730 Simulator");
    Fl_Window tool(100, 100, "Charge");
    sim_set_main_window(&main);
    SimClose_cb(&tool, nullptr); // only hides
    EXPECT_FALSE(tool.shown());
    EXPECT_EXIT(SimClose_cb(&main, nullptr), ::testing::ExitedWithCode(0), "");
    sim_set_main_window(nullptr);
}
