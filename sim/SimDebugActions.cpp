/*
 * Maps the eight command-line language words to indices, records the language chosen at run time
 * and hands its group/variant pair to the firmware. It also registers the values the tool windows
 * read by name. sim_set_language always goes through sim_core.setLanguage, so the pair is stored
 * even before power-on. sim_selected_language falls back to the command-line option until a
 * language has been set. The registered lambdas read live state on each query, so a window always
 * sees current values.
 */
#include "SimDebugActions.h"

#include "SimAdc.h"
#include "SimCore.h"
#include "SimEnvironment.h"
#include "SimHost.h"
#include "SimModify.h"
#include "SimOptions.h"
#include "SimPanel.h"
#include "SimSerial.h"
#include "SimStatusOverride.h"
#include "SimValues.h"
#include "adc.h"
#include "cnv.h"
#include "eep.h"
#include "msr.h"
#include "screen.h"

#include <cmath>

namespace {

const char* const kLanguageWords[kSimLanguageCount] = {"de", "uk", "us", "fr",
                                                       "es", "fi", "pl", "ru"};
// Stays -1 until sim_set_language accepts a language, which makes sim_selected_language use
// sim_options.language.
int selected_language = -1;

} // namespace

void sim_set_opts_sdcard_check() {
    // Only bit 2 of the in-memory byte is set; its other bits are kept.
    i2c_int[INT_DEVICE_OPTIONS] |= 0x04;
}

const char* sim_language_word(int language) {
    // An out-of-range index gives an empty word instead of reading past the table.
    return language >= 0 && language < kSimLanguageCount ? kLanguageWords[language] : "";
}

int sim_language_from_word(const std::string& word) {
    for (int i = 0; i < kSimLanguageCount; i++)
        if (word == kLanguageWords[i])
            return i;
    return -1;
}

void sim_set_language(int language) {
    // Out-of-range values are ignored, so the previous language stays in force.
    if (language < 0 || language >= kSimLanguageCount)
        return;
    selected_language = language;
    sim_core.setLanguage(language);
    // Before power-on the start-up hook hands the pair to the firmware.
    if (!sim_core.running)
        return;
    SimSetLanguage(sim_core.language_group, sim_core.language_variant);
    FullRedraw();
}

int sim_selected_language() {
    return selected_language >= 0 ? selected_language : sim_options.language;
}

void sim_debug_register_values() {
    auto reg = sim_value_register;
    reg("sim.bar_active", [] { return sim_panel.bar_active; });
    reg("sim.bar_passive", [] { return sim_panel.bar_passive; });
    reg("tmp.t[0]", [] { return tmp.t[0]; });
    reg("tmp.t[1]", [] { return tmp.t[1]; });
    // One name per virtual channel. Each read runs a fresh conversion through
    // sim_get_vchannel_digits instead of returning what the firmware last sampled.
    for (int ch = 0; ch < NVCHANNELS; ch++)
        reg("adc.vchannel[" + std::to_string(ch) + "]",
            [ch] { return sim_get_vchannel_digits((unsigned char)ch); });
    reg("sim.language", [] { return sim_selected_language(); });
    reg("sim.language_group", [] { return sim_core.language_group; });
    reg("sim.language_variant", [] { return sim_core.language_variant; });
    reg("sprache", [] { return sprache; });
    reg("sim.status_override", [] { return sim_switches.status_override; });
    reg("sim.status_override_sensor", [] { return sim_switches.status_override_sensor; });
    reg("sim.status_flags", [] { return sim_status_flags; });
    reg("sim.config_freeze", [] { return sim_switches.startup_config_freeze; });
    reg("sim.keep_internal_data", [] { return sim_switches.do_not_modify_internal_data; });
    reg("int.device_options", [] { return i2c_int[INT_DEVICE_OPTIONS]; });
    reg("serial.connected", [] { return sim_serial_connected() ? 1 : 0; });
    // The environment as the windows set it, in whole units: tenths of a
    // degree, millivolts, and each gas input in thousandths of its dial value.
    reg("env.temp", [] { return std::llround(sim_env.temperature_c * 10); });
    reg("env.ubat", [] { return std::llround(sim_env.ubat_mv); });
    reg("env.uext", [] { return std::llround(sim_env.uext_mv); });
    reg("env.plpowererror", [] { return sim_env.pl_power_error; });
    // Keys 1 to 3 read ec_norm[0..2] and key 4 the catalytic concentration, all times 1000: a dial
    // at 0.5 reads 500.
    for (int s = 1; s <= 4; s++)
        reg("env.gas[" + std::to_string(s) + "]", [s] {
            double v = s == 4 ? sim_env.pl_concentration : sim_env.ec_norm[s - 1];
            return std::llround(v * 1000);
        });
}
