/*
 * Registers the display's console commands. Each is a lambda that checks its word count and calls
 * the display layer, then writes either a result line to `out` or a message into `error` and
 * returns false on failure. The two switch commands share ParseSwitch and write straight into
 * sim_shot_settings, and `out` is captured by reference, so it must outlive the console.
 */
#include "SimDisplayCommands.h"

#include "AtomicFile.h"
#include "SimConsole.h"
#include "SimDisplay.h"

#include <string>
#include <vector>

namespace {

// Wants exactly the command word and one value: "on" or "1" give true, "off" or "0" give false.
// Anything else, including "ON" or a missing value, returns false and leaves *value as it was.
bool ParseSwitch(const std::vector<std::string>& a, bool* value) {
    if (a.size() != 2)
        return false;
    if (a[1] == "on" || a[1] == "1")
        *value = true;
    else if (a[1] == "off" || a[1] == "0")
        *value = false;
    else
        return false;
    return true;
}

} // namespace

void SimAddDisplayCommands(SimConsole& console, std::ostream& out) {
    sim_display_register_values();

    console.addCommand("shot",
                       "shot [FILE]       save the display as PNG, as BMP when FILE ends in .bmp "
                       "(default: the next Shot_NNN.png)",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           // FILE is the only optional word, so "shot a b" is refused before
                           // anything is written.
                           if (a.size() > 2) {
                               error = "Usage: shot [FILE]";
                               return false;
                           }
                           std::string file;
                           std::string reason;
                           int rc;
                           if (a.size() == 2) {
                               file = a[1];
                               rc = sim_save_screenshot_to(file.c_str(), &reason);
                           } else {
                               // Without FILE the display layer picks the numbered name and stores
                               // it in `file`, so the success line can show it.
                               rc = sim_save_screenshot_as_png(&file, &reason);
                           }
                           // Only a negative code counts as failure, and `reason` carries the
                           // display layer's explanation into the message.
                           if (rc < 0) {
                               error = orn::cannotWrite(file, reason);
                               return false;
                           }
                           out << "Screenshot " << file << std::endl;
                           return true;
                       });

    console.addCommand("dump", "dump              print the display, '#' for a set dot",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           if (a.size() != 1) {
                               error = "Usage: dump";
                               return false;
                           }
                           out << DumpASCIIText(&dmc);
                           // The dump is written without endl, so the stream is flushed here to
                           // show it at once.
                           out.flush();
                           return true;
                       });

    console.addCommand("autoshot",
                       "autoshot on|off   let the firmware's named screens save screenshots",
                       [](const std::vector<std::string>& a, std::string& error) {
                           // ParseSwitch also checks the word count, so "autoshot" with no value
                           // gets the usage message and leaves the setting unchanged.
                           if (!ParseSwitch(a, &sim_shot_settings.auto_shot)) {
                               error = "Usage: autoshot on|off";
                               return false;
                           }
                           return true;
                       });

    console.addCommand("printable", "printable on|off  screenshots framed, black on white",
                       [](const std::vector<std::string>& a, std::string& error) {
                           if (!ParseSwitch(a, &sim_shot_settings.printable)) {
                               error = "Usage: printable on|off";
                               return false;
                           }
                           return true;
                       });
}
