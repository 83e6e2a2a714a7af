/*
 * Registers env and gas on the console. env prints or sets the shared sim_env and sim_panel state.
 * A slider value is checked against kSliders and stored, then sim_env_apply_all runs and
 * sim_env.changes is counted up, in that order. gas resolves a sensor from a name, a number or a
 * fitted gas, then starts a ramp through sim_gas_target.
 */
#include "SimEnvCommands.h"

#include "Exception.h"
#include "NumberParser.h"
#include "SimConsole.h"
#include "SimEnvironment.h"
#include "SimFittedGases.h"
#include "SimPanel.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Exactly one number and nothing after it.
bool ParseDouble(const std::string& text, double* v) {
    // sscanf returns 1 only when nothing follows the number, since any extra character, a space
    // included, fills `rest`: "2.5" passes, while "2.5V" and "2.5 " do not. Leading blanks are
    // skipped by %le, and inf or nan fail the isfinite test.
    char rest;
    return std::sscanf(text.c_str(), "%le%c", v, &rest) == 1 && std::isfinite(*v);
}

bool ParseSwitch(const std::string& text, bool* on) {
    if (text == "on" || text == "1")
        *on = true;
    else if (text == "off" || text == "0")
        *on = false;
    else
        return false;
    return true;
}

// A slider of the face or the environment window: its value and range.
struct Slider {
    const char* name;
    double* value;
    double min, max;
    const char* unit;
};

// Each entry ties an env word to the sim_env field it writes and to its inclusive range; the unit
// is used only in the error text.
const Slider kSliders[] = {
    {"temp", &sim_env.temperature_c, -20, 60, "degrees Celsius"},
    {"ubat", &sim_env.ubat_mv, 1500, 3500, "mV"},
    {"uext", &sim_env.uext_mv, 0, 2500, "mV"},
};

const char* const kEnvUsage = "Usage: env [temp CELSIUS | ubat MV | uext MV | charger on|off | "
                              "plpowererror on|off]";

void PrintEnvironment(std::ostream& out) {
    out << "temp " << sim_env.temperature_c << "\n"
        << "ubat " << sim_env.ubat_mv << "\n"
        << "uext " << sim_env.uext_mv << "\n"
        << "charger " << (sim_panel.charger ? "on" : "off") << "\n"
        << "plpowererror " << (sim_env.pl_power_error ? "on" : "off") << "\n"
        << "ec1 " << sim_env.ec_norm[0] << "\n"
        << "ec2 " << sim_env.ec_norm[1] << "\n"
        << "ec3 " << sim_env.ec_norm[2] << "\n"
        << "pl " << sim_env.pl_concentration << std::endl;
}

bool CmdEnv(const std::vector<std::string>& a, std::ostream& out, std::string& error) {
    if (a.size() == 1) {
        PrintEnvironment(out);
        return true;
    }
    if (a.size() != 3) {
        error = kEnvUsage;
        return false;
    }
    const std::string& what = a[1];
    // Sliders are tried first, and a word matching none of them falls through to the switches
    // below.
    for (const Slider& s : kSliders) {
        if (what != s.name)
            continue;
        double v;
        if (!ParseDouble(a[2], &v)) {
            error = "env " + what + ": not a number: " + a[2];
            return false;
        }
        // Both ends are allowed: "env temp 70" fails with "env temp: 70 outside -20 to 60 degrees
        // Celsius", while "env temp 60" is stored.
        if (v < s.min || v > s.max) {
            char range[96];
            std::snprintf(range, sizeof range, "%g to %g %s", s.min, s.max, s.unit);
            error = "env " + what + ": " + a[2] + " outside " + range;
            return false;
        }
        *s.value = v;
        // Applies the stored value to the simulation, then counts the change; the charger switch
        // below does neither.
        sim_env_apply_all();
        sim_env.changes++;
        return true;
    }
    bool on;
    if (what == "charger" || what == "plpowererror") {
        if (!ParseSwitch(a[2], &on)) {
            error = "env " + what + ": on or off";
            return false;
        }
        if (what == "charger") {
            // The pump passes it to the charger pin.
            sim_panel.charger = on;
        } else {
            sim_env.pl_power_error = on;
            sim_env_apply_all();
            sim_env.changes++;
        }
        return true;
    }
    error = kEnvUsage;
    return false;
}

bool CmdGas(const std::vector<std::string>& a, std::string& error) {
    if (a.size() < 3 || a.size() > 4) {
        error = "Arg error: 2 or 3 arguments needed";
        return false;
    }
    static const char* const kNames[] = {"ec1", "ec2", "ec3", "pl"};
    // ec1, ec2, ec3 and pl map to 1 to 4; any other word is read as an integer.
    int sensor = 0;
    for (int i = 0; i < 4; i++)
        if (a[1] == kNames[i])
            sensor = i + 1;
    try {
        if (sensor == 0)
            sensor = orn::NumberParser::parseInt32(a[1]);
    } catch (const orn::Exception&) {
        // Not an input: the name of a gas a fitted sensor measures.
        sensor = sim_gas_input_by_name(a[1], error);
        if (sensor < 0)
            return false;
    }
    double target;
    if (!ParseDouble(a[2], &target)) {
        error = "Error: invalid argument 2";
        return false;
    }
    // Without a fourth word the ramp takes 50 steps; a given STEPS must parse as an integer but is
    // not range-checked here.
    int steps = 50;
    try {
        if (a.size() == 4)
            steps = orn::NumberParser::parseInt32(a[3]);
    } catch (const orn::Exception&) {
        error = "Error: invalid argument 3";
        return false;
    }
    // Sensors other than 1..4 are ignored there, as the inspector does.
    sim_gas_target(sensor, target, steps);
    return true;
}

} // namespace

void SimAddEnvironmentCommands(SimConsole& console, std::ostream& out) {
    console.addCommand("env",
                       "env [WHAT VALUE]  temp CELSIUS, ubat MV, uext MV, charger on|off, "
                       "plpowererror on|off; alone: print the environment",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           return CmdEnv(a, out, error);
                       });
    console.addCommand(
        "gas",
        "gas SENSOR VALUE [STEPS]  ramp 1|2|3|4|ec1|ec2|ec3|pl, or a fitted sensor's gas "
        "(H2S, CO, ...), to VALUE in STEPS runs of 0.1 s (default 50); VALUE in the sensor's "
        "unit (built-in image: ec1 H2S ppm, ec2 CO ppm, ec3 O2 Vol%, pl CH4 %LEL)",
        [](const std::vector<std::string>& a, std::string& error) { return CmdGas(a, error); },
        [] {
            // The extra help text lists the fitted gases, or a placeholder while
            // sim_fitted_gases_text returns nothing.
            std::string fitted = sim_fitted_gases_text();
            return "  fitted now: " +
                   (fitted.empty() ? std::string("(known once the instrument is on)") : fitted) +
                   "\n";
        });
}
