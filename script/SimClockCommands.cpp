/*
 * Registers the `clock` console command, which reads and sets the simulated clock chip. The chip's
 * time is worked out from the simulation timestamp plus the chip's offset and shown as local
 * calendar time. `clock set` parses a calendar time within the allowed range, hands it to the chip
 * in seconds and prints the time read back, so the output shows what the chip now holds.
 */
#include "SimClockCommands.h"

#include "SimClock.h"
#include "SimConsole.h"
#include "SimI2C.h"
#include "SimOptions.h"

#include <ctime>
#include <string>
#include <vector>

namespace {

std::string ChipTime() {
    // The timestamp is divided by 1e6 and the chip's offset added in seconds. For example, a
    // timestamp of 5,000,000 with an offset of 100 gives t = 105.
    time_t t = (time_t)((double)sim_timestamp() / 1e6 + sim_rtc->offset());
    struct tm lt;
    char text[32];
    // Fails when the seconds cannot be turned into a local time, or when strftime cannot fit the
    // text in 32 bytes (it then returns 0).
    if (!localtime_r(&t, &lt) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &lt))
        return "(not a calendar time)";
    return text;
}

} // namespace

void SimAddClockCommands(SimConsole& console, std::ostream& out) {
    console.addCommand(
        "clock",
        "clock [set YYYY-MM-DDTHH:MM:SS]  print or set the clock chip's time (the instrument "
        "takes it at its next minutely read: wait 60)",
        [&out](const std::vector<std::string>& a, std::string& error) {
            const std::string usage = std::string("Usage: clock [set YYYY-MM-DDTHH:MM:SS]   (") +
                                      SIM_TIME_FIRST + " to " + SIM_TIME_LAST + ")";
            if (!sim_rtc) {
                error = "No clock chip";
                return false;
            }
            if (a.size() == 1) {
                out << "Clock: " << ChipTime() << std::endl;
                return true;
            }
            int64_t us;
            // Only the exact three-word form with a parseable time is taken; any other form gets
            // the usage text with its range.
            if (a.size() != 3 || a[1] != "set" || !SimParseCalendarTime(a[2], &us)) {
                error = usage;
                return false;
            }
            // The parsed microseconds become seconds for the chip.
            sim_rtc->setTime((double)us / 1e6);
            out << "Clock: " << ChipTime() << std::endl;
            return true;
        });
}
