/*
 * Maps the status flag window's labels to bits of the gas status word and applies the composed
 * word through the firmware's hook. One name table drives both lookups: by label, compared without
 * case, and back to a '+'-joined text.
 */
#include "SimStatusOverride.h"

#include "SimCore.h"
#include "SimHost.h"
#include "sensor.h"

#include <cctype>

const SimStatusFlagName kSimStatusFlagNames[kSimStatusFlagCount] = {
    {"WUP", 0x1000}, {"PWR/FLT", 0x0800}, {"ADL", 0x0100},  {"ADH", 0x0200},
    {"MBB", 0x0020}, {"MBE", 0x0040},     {"TEMP", 0x0400}, {"AL1", 0x0001},
    {"AL2", 0x0002}, {"AL3", 0x0004},     {"STEL", 0x0008}, {"TWA", 0x0010},
};

uint16_t sim_status_flags = 0;

void SimOverrideGasStatusFlags(int sensor, uint16_t* flags) {
    // A null pointer or a different sensor leaves the firmware's word as it is.
    if (flags && sim_switches.status_override && sim_switches.status_override_sensor == sensor)
        *flags = sim_status_flags;
}

bool sim_status_flag_bit(const std::string& name, uint16_t* bit) {
    for (const SimStatusFlagName& f : kSimStatusFlagNames) {
        std::string label = f.name;
        if (label.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < label.size() && same; i++)
            same = std::toupper((unsigned char)name[i]) == label[i];
        if (same) {
            *bit = f.bit;
            return true;
        }
    }
    return false;
}

std::string sim_status_flag_text(uint16_t flags) {
    std::string text;
    for (const SimStatusFlagName& f : kSimStatusFlagNames) {
        if (!(flags & f.bit))
            continue;
        if (!text.empty())
            text += '+';
        text += f.name;
    }
    // Names follow table order, not bit order: 0x1001 gives WUP+AL1.
    return text.empty() ? "none" : text;
}

bool sim_make_sensor_defective(int sensor) {
    // Before power-on the sensor records are not set up yet.
    if (sensor < 0 || sensor > 4 || !sim_core.running)
        return false;
    ChangeSensorState((u8)sensor, SENSOR_DEFECTIVE);
    return true;
}
