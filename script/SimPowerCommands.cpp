/*
 * Registers two console commands that ask the power model to switch the instrument off or to cycle
 * it, and then keep the run going through `console.waitFor` until a power value changes or a time
 * limit passes. Each command checks its words first and turns a refusal from the power model into
 * a console error. Only after a request is accepted does it start waiting.
 */
#include "SimPowerCommands.h"

#include "SimClock.h"
#include "SimConsole.h"
#include "SimPower.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The firmware's switch-off may run the battery conditioning (4 h) first.
constexpr double kSwitchOffLimitSeconds = 5 * 3600;
constexpr double kDefaultOffSeconds = 1;

// Accepts only text that is a whole number of seconds from 0 to 1e9: "2.5" gives 2.5, but "2s"
// fails because `end` stops at 's'. NaN fails both comparisons, so it is rejected too.
bool ParseSeconds(const std::string& text, double* seconds) {
    char* end = nullptr;
    double s = std::strtod(text.c_str(), &end);
    // The empty check is needed because strtod on "" leaves `end` at the terminating zero, which
    // would otherwise pass.
    if (text.empty() || *end != '\0' || !(s >= 0) || !(s <= 1e9))
        return false;
    *seconds = s;
    return true;
}

} // namespace

void SimAddPowerCommands(SimConsole& console) {
    console.addCommand(
        "power", "power off         switch off as the firmware does (saves, then drops its power)",
        [&console](const std::vector<std::string>& a, std::string& error) {
            if (a.size() != 2 || a[1] != "off") {
                error = "Usage: power off";
                return false;
            }
            const char* why = nullptr;
            // On refusal the power model fills `why`, which is passed on after the command name.
            if (!sim_power_request_off(&why)) {
                error = std::string("power off: ") + why;
                return false;
            }
            // Done when power.on reaches 0. The limit covers a switch-off that runs the battery
            // conditioning first.
            return console.waitFor("power.on", "==", 0, kSwitchOffLimitSeconds, sim_timestamp(),
                                   error);
        });
    console.addCommand(
        "power-cycle",
        "power-cycle [SECONDS]   switch off, stay off SECONDS (default 1), switch on again",
        [&console](const std::vector<std::string>& a, std::string& error) {
            double seconds = kDefaultOffSeconds;
            if (a.size() > 2 || (a.size() == 2 && !ParseSeconds(a[1], &seconds))) {
                error = "Usage: power-cycle [SECONDS]   (at most 1e9)";
                return false;
            }
            const char* why = nullptr;
            // The cycle count is read before the request, so the wait ends once a new cycle has
            // been counted. With the default 1 s, the limit is 1 + 18000 = 18001 s.
            uint32_t cycles = sim_power.cycles;
            if (!sim_power_request_cycle(seconds, &why)) {
                error = std::string("power-cycle: ") + why;
                return false;
            }
            return console.waitFor("power.cycles", ">", cycles, seconds + kSwitchOffLimitSeconds,
                                   sim_timestamp(), error);
        });
}
