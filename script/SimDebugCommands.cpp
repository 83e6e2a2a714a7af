/*
 * Registers debug console commands that set simulator switches and globals: a sensor's status-word
 * override, the display language, the debug actions, the watch list, a dump of the converter
 * channels, and the catalytic gas level. Each command is a free function that takes the tokenized
 * words and returns false with a message in `error`. The registration lambdas bind the output
 * stream those functions print to. Values are registered before the commands are added.
 */
#include "SimDebugCommands.h"

#include "Exception.h"
#include "NumberParser.h"
#include "SimAdc.h"
#include "SimConsole.h"
#include "SimDebugActions.h"
#include "SimEnvironment.h"
#include "SimHost.h"
#include "SimStatusOverride.h"
#include "SimValues.h"
#include "SimWatch.h"
#include "adc.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// "on"/"1" and "off"/"0" are the only accepted words.
bool ParseSwitch(const std::string& text, bool* on) {
    if (text == "on" || text == "1")
        *on = true;
    else if (text == "off" || text == "0")
        *on = false;
    else
        return false;
    return true;
}

// A logical sensor as the window's spinner offers it.
bool ParseSensor(const std::string& text, int* sensor) {
    try {
        // parseInt32 throws orn::Exception on text that is not a number; that case and anything
        // outside 0 to 4 are refused.
        int v = orn::NumberParser::parseInt32(text);
        if (v < 0 || v > 4)
            return false;
        *sensor = v;
        return true;
    } catch (const orn::Exception&) {
        return false;
    }
}

const char* const kStatusUsage =
    "Usage: statusflags [on SENSOR | off | set FLAG... | defective SENSOR]";

void PrintStatusOverride(std::ostream& out) {
    char word[8];
    // "0x%04X" of a 16-bit word takes six characters plus the terminator, within the eight bytes.
    std::snprintf(word, sizeof word, "0x%04X", sim_status_flags);
    out << "override " << (sim_switches.status_override ? "on" : "off") << ", sensor "
        << sim_switches.status_override_sensor << ", flags " << word << " ("
        << sim_status_flag_text(sim_status_flags) << ")" << std::endl;
}

bool CmdStatusFlags(const Args& a, std::ostream& out, std::string& error) {
    if (a.size() == 1) {
        PrintStatusOverride(out);
        return true;
    }
    const std::string& what = a[1];
    int sensor = 0;
    if (what == "on" && a.size() == 3) {
        if (!ParseSensor(a[2], &sensor)) {
            error = "statusflags on: sensor 0 to 4 expected: " + a[2];
            return false;
        }
        // The sensor is stored before the override is switched on.
        sim_switches.status_override_sensor = sensor;
        sim_switches.status_override = true;
        return true;
    }
    if (what == "off" && a.size() == 2) {
        sim_switches.status_override = false;
        return true;
    }
    // The word is built from zero, so `set` replaces the flags rather than adding to them, and
    // "set none" clears them. sim_status_flags is written only once every word has been accepted.
    if (what == "set" && a.size() >= 3) {
        // Flags by their box labels, "none", or the word as a number.
        uint16_t word = 0;
        for (size_t i = 2; i < a.size(); i++) {
            uint16_t bit;
            if (sim_status_flag_bit(a[i], &bit)) {
                word |= bit;
                continue;
            }
            if (a[i] == "none")
                continue;
            try {
                // A number is ORed in as a whole word. parseUint16 throws on text that is not a
                // 16-bit number, and that text is reported as an unknown flag.
                word |= orn::NumberParser::parseUint16(a[i]);
            } catch (const orn::Exception&) {
                error = "statusflags set: unknown flag: " + a[i];
                return false;
            }
        }
        sim_status_flags = word;
        return true;
    }
    if (what == "defective" && a.size() == 3) {
        if (!ParseSensor(a[2], &sensor)) {
            error = "statusflags defective: sensor 0 to 4 expected: " + a[2];
            return false;
        }
        // Refused while the instrument is off, as the message says.
        if (!sim_make_sensor_defective(sensor)) {
            error = "statusflags defective: the instrument is off";
            return false;
        }
        return true;
    }
    error = kStatusUsage;
    return false;
}

bool CmdLanguage(const Args& a, std::ostream& out, std::string& error) {
    if (a.size() == 1) {
        out << "language " << sim_language_word(sim_selected_language()) << std::endl;
        return true;
    }
    // Too many words and unknown language words both give a negative value, which leads to the
    // usage text.
    int language = a.size() == 2 ? sim_language_from_word(a[1]) : -1;
    if (language < 0) {
        error = "Usage: language [de|uk|us|fr|es|fi|pl|ru]";
        return false;
    }
    sim_set_language(language);
    return true;
}

const char* const kActionsUsage =
    "Usage: debug-actions [sdcard-check | freeze on|off | keep-internal on|off]";

bool CmdDebugActions(const Args& a, std::ostream& out, std::string& error) {
    if (a.size() == 1) {
        out << "freeze " << (sim_switches.startup_config_freeze ? "on" : "off") << "\n"
            << "keep-internal " << (sim_switches.do_not_modify_internal_data ? "on" : "off")
            << std::endl;
        return true;
    }
    if (a.size() == 2 && a[1] == "sdcard-check") {
        sim_set_opts_sdcard_check();
        return true;
    }
    bool on;
    // Three words with a valid switch but an unknown action name fall through to the usage text.
    if (a.size() == 3 && ParseSwitch(a[2], &on)) {
        if (a[1] == "freeze") {
            sim_switches.startup_config_freeze = on;
            return true;
        }
        if (a[1] == "keep-internal") {
            sim_switches.do_not_modify_internal_data = on;
            return true;
        }
    }
    error = kActionsUsage;
    return false;
}

bool CmdWatch(const Args& a, std::ostream& out, std::string& error) {
    if (a.size() == 1) {
        out << sim_watch_table();
        out.flush();
        return true;
    }
    // All names are checked before any is added.
    for (size_t i = 1; i < a.size(); i++) {
        int64_t v;
        if (!sim_value_get(a[i], &v)) {
            error = "watch: unknown value: " + a[i];
            return false;
        }
    }
    for (size_t i = 1; i < a.size(); i++)
        sim_watch_add(a[i]);
    return true;
}

bool CmdUnwatch(const Args& a, std::string& error) {
    if (a.size() < 2) {
        error = "Usage: unwatch NAME...|all";
        return false;
    }
    if (a.size() == 2 && a[1] == "all") {
        sim_watch_clear();
        return true;
    }
    // Names are removed in order; at the first name that is not watched, the earlier ones are
    // already gone.
    for (size_t i = 1; i < a.size(); i++) {
        if (!sim_watch_remove(a[i])) {
            error = "unwatch: not watched: " + a[i];
            return false;
        }
    }
    return true;
}

bool CmdAdc(const Args& a, std::ostream& out, std::string& error) {
    if (a.size() != 1) {
        error = "Usage: adc";
        return false;
    }
    // One line per channel, "index digits", from 0 up to NVCHANNELS - 1.
    for (int ch = 0; ch < NVCHANNELS; ch++)
        out << ch << " " << sim_get_vchannel_digits((unsigned char)ch) << "\n";
    out.flush();
    return true;
}

// The "PL 100Vol" dial: the catalytic gas at once, no ramp.
bool CmdPl100Vol(const Args& a, std::string& error) {
    double v;
    char rest;
    // "%lf%c" yields 1 only when nothing follows the number, so "50x" is refused. !(v >= 0) also
    // rejects NaN.
    if (a.size() != 2 || std::sscanf(a[1].c_str(), "%lf%c", &v, &rest) != 1 || !(v >= 0) ||
        v > 100) {
        error = "Usage: pl100vol VALUE   (0 to 100)";
        return false;
    }
    sim_env.pl_concentration = v;
    sim_env_apply_gas(4);
    sim_env.changes++;
    return true;
}

} // namespace

void SimAddDebugCommands(SimConsole& console, std::ostream& out) {
    // Values are registered before the commands that look them up are added.
    sim_debug_register_values();

    console.addCommand(
        "statusflags",
        "statusflags [on SENSOR|off|set FLAG...|defective SENSOR]  override a "
        "sensor's status word (flags: WUP PWR/FLT ADL ADH MBB MBE TEMP AL1 AL2 "
        "AL3 STEL TWA, none, or a number); alone: print the override",
        [&out](const Args& a, std::string& error) { return CmdStatusFlags(a, out, error); });
    console.addCommand(
        "language",
        "language [de|uk|us|fr|es|fi|pl|ru]  set the display language; alone: "
        "print it",
        [&out](const Args& a, std::string& error) { return CmdLanguage(a, out, error); });
    console.addCommand(
        "debug-actions",
        "debug-actions [sdcard-check|freeze on|off|keep-internal on|off]  "
        "debug actions; alone: print the switches",
        [&out](const Args& a, std::string& error) { return CmdDebugActions(a, out, error); });
    console.addCommand(
        "watch", "watch [NAME...]   add values to the watch list; alone: print the list",
        [&out](const Args& a, std::string& error) { return CmdWatch(a, out, error); });
    console.addCommand("unwatch", "unwatch NAME...|all   take values off the watch list",
                       [](const Args& a, std::string& error) { return CmdUnwatch(a, error); });
    console.addCommand(
        "pl100vol",
        "pl100vol VALUE    set the catalytic gas at once, 0 to 100 (the PL 100Vol dial)",
        [](const Args& a, std::string& error) { return CmdPl100Vol(a, error); });
    console.addCommand("adc",
                       "adc               print the digits of every virtual converter channel",
                       [&out](const Args& a, std::string& error) { return CmdAdc(a, out, error); });
}
