/*
 * Lists the gases the enabled sensors of the running instrument measure, taking each sensor's gas
 * type and unit codes from the firmware's i2c_gas table and turning them into names. The list
 * feeds two things: a comma-separated text for messages, and a lookup that turns a gas name into
 * the input number scripts pass on.
 */
#include "SimFittedGases.h"

#include "GasNames.h"
#include "SimCore.h"
#include "eep.h"
#include "sensor.h"

#include <strings.h>

namespace {

// Logical sensors 0 and 1 share the first position (two ranges of EC1).
const int kInputOfSensor[NSENSORS] = {1, 1, 2, 3, 4};
// Indexed by input number 1..4; slot 0 is never read because every entry of kInputOfSensor is at
// least 1.
const char* const kInputNames[] = {"", "ec1", "ec2", "ec3", "pl"};

} // namespace

std::vector<SimFittedGas> sim_fitted_gases() {
    std::vector<SimFittedGas> out;
    if (!sim_core.running)
        return out;
    for (int s = 0; s < NSENSORS; s++) {
        if (!(sensors[s].flags & SEN_FLAG_ENABLED))
            continue;
        const char* name = orn::gasTypeToCString(i2c_gas[s].ga);
        // A sensor whose gas type gives an empty name is skipped, so it neither appears in the
        // text nor matches any name.
        if (!*name)
            continue;
        // Logical sensors 0 and 1 both give input 1, so the list can hold two entries for that
        // input.
        out.push_back({kInputOfSensor[s], name, orn::gasUnitToCString(i2c_gas[s].ge)});
    }
    return out;
}

std::string sim_fitted_gases_text() {
    std::string text;
    for (const SimFittedGas& g : sim_fitted_gases())
        text += (text.empty() ? "" : ", ") + std::string(kInputNames[g.input]) + " " + g.name +
                " " + g.unit;
    return text;
}

int sim_gas_input_by_name(const std::string& name, std::string& error) {
    std::vector<SimFittedGas> fitted = sim_fitted_gases();
    if (fitted.empty()) {
        error = "No gas is known by name before the instrument is on (its memory loads then); "
                "name the input: ec1, ec2, ec3 or pl";
        return -1;
    }
    // A name matches a sensor in two ways: literally with case ignored, or through the gas type
    // code. Only a positive code takes part, so a name the table does not resolve can match only
    // literally. The first match in sensor order wins.
    int code = orn::gasTypeFromCString(name.c_str());
    for (const SimFittedGas& g : fitted)
        if (strcasecmp(g.name.c_str(), name.c_str()) == 0 ||
            (code > 0 && orn::gasTypeFromCString(g.name.c_str()) == code))
            return g.input;
    error = "No fitted sensor measures " + name + "; fitted: " + sim_fitted_gases_text();
    return -1;
}
