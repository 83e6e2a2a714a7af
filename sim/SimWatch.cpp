/*
 * Keeps the list of value names shown while the simulation runs, seeded with the device state, the
 * time and five gas readouts and statuses, and printed by sim_watch_table through sim_value_get.
 * Every edit bumps a counter, so a viewer can compare sim_watch_changes with the count it last saw
 * and rebuild only then.
 */
#include "SimWatch.h"

#include "SimValues.h"

#include <algorithm>

namespace {

// What a tester usually wants to see first: state, time and every sensor.
std::vector<std::string> DefaultNames() {
    std::vector<std::string> names = {"device.state", "sec"};
    for (int i = 0; i < 5; i++)
        names.push_back("gas.readout[" + std::to_string(i) + "]");
    for (int i = 0; i < 5; i++)
        names.push_back("gas.status[" + std::to_string(i) + "]");
    return names;
}

std::vector<std::string>& Names() {
    // Built on first call, so the list exists whichever static is initialised first.
    static std::vector<std::string> names = DefaultNames();
    return names;
}

uint32_t changes = 0;

} // namespace

bool sim_watch_add(const std::string& name) {
    int64_t v;
    if (!sim_value_get(name, &v))
        return false;
    std::vector<std::string>& names = Names();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
        changes++;
    }
    return true;
}

bool sim_watch_remove(const std::string& name) {
    std::vector<std::string>& names = Names();
    auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return false;
    names.erase(it);
    changes++;
    return true;
}

void sim_watch_clear() {
    Names().clear();
    changes++;
}

const std::vector<std::string>& sim_watch_names() {
    return Names();
}

std::string sim_watch_table() {
    std::string text;
    for (const std::string& name : Names()) {
        int64_t v = 0;
        text += name + " = ";
        // Default names skip the check in sim_watch_add, so one that was never registered shows
        // '?'.
        text += sim_value_get(name, &v) ? std::to_string(v) : std::string("?");
        text += '\n';
    }
    return text;
}

uint32_t sim_watch_changes() {
    return changes;
}
