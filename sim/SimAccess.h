// Access codes the instrument accepts from PC software, as a host setting:
// the values live here, not in the protocol code, and reach the firmware at
// start-up.
#pragma once

#include <string>

struct SimAccessSettings {
    std::string level12 = "4826";
    std::string level22 = "6284";
    std::string service[3] = {"WpxM", "ZelH", "VobR"}; // levels 32, 42, 52
    unsigned day_offset[3] = {3232, 4242, 5252};       // added to each level's day code
};

extern SimAccessSettings sim_access;

// Copies the settings into the firmware's table; a code that is not exactly
// four characters is left empty there, so it never matches.
void sim_access_apply();
