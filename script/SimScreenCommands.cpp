/*
 * Registers console commands that read the display's text model and compare the display with
 * reference pictures. The text commands rebuild a multi-word argument with SimTextArgument. The
 * expect commands report a mismatch through `console.fail` and still return true, so only wrong
 * usage or an error makes a command return false. waitfor-text checks the screen at once and
 * otherwise hands a condition and a message builder to `console.waitUntil`.
 */
#include "SimScreenCommands.h"

#include "SimConsole.h"
#include "SimDisplay.h"
#include "SimOptions.h"
#include "SimScreenText.h"
#include "SimShotCompare.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each line is indented by two blanks. A line is never empty here, so `out` is empty only when the
// display has no text at all.
std::string ScreenListing() {
    std::string out;
    for (const std::string& line : sim_screen_text.lines())
        out += "  " + line + "\n";
    return out.empty() ? "  (no text)\n" : out;
}

bool ParseSeconds(const std::string& text, double* s) {
    char* end = nullptr;
    *s = std::strtod(text.c_str(), &end);
    // The bound is the console's own maximum span. NaN fails `*s >= 0` and is rejected.
    return !text.empty() && *end == '\0' && *s >= 0 && *s <= SimConsole::kMaxSpanSeconds;
}

} // namespace

// Words {"\"Zero", "gas\""} join to "\"Zero gas\"" and yield `Zero gas`. The input "\"Zero" fails
// because its quote stays open.
bool SimTextArgument(const std::vector<std::string>& words, std::string& text) {
    text.clear();
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    // A lone quote fails the size check. An empty pair "\"\"" strips to empty and fails the final
    // test.
    if (!text.empty() && text.front() == '"') {
        if (text.size() < 2 || text.back() != '"')
            return false;
        text = text.substr(1, text.size() - 2);
    }
    // A quote left inside the text, as in `a"b`, makes the argument invalid.
    return !text.empty() && text.find('"') == std::string::npos;
}

void SimAddScreenCommands(SimConsole& console, std::ostream& out) {
    console.addCommand("screen", "screen            print the text on the display, top to bottom",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           if (a.size() != 1) {
                               error = "Usage: screen";
                               return false;
                           }
                           for (const std::string& line : sim_screen_text.lines())
                               out << line << "\n";
                           out.flush();
                           return true;
                       });

    // One body serves both commands; `present` sets the name and which result of `contains` counts
    // as a failure.
    for (bool present : {true, false}) {
        const std::string name = present ? "expect-text" : "expect-no-text";
        console.addCommand(
            name,
            name + " TEXT" + (present ? "  " : "") +
                "  the display shows (does not show) TEXT on one line; a failure ends the run "
                "with exit code 1",
            [&console, name, present](const std::vector<std::string>& a, std::string& error) {
                std::string text;
                // Every word after the command name belongs to TEXT.
                if (!SimTextArgument({a.begin() + 1, a.end()}, text)) {
                    error = "Usage: " + name + " TEXT   (quotes around TEXT allowed)";
                    return false;
                }
                // A mismatch is recorded through `fail` together with the screen listing.
                // Returning true keeps the line from being reported as wrong usage.
                if (sim_screen_text.contains(text) != present)
                    console.fail(
                        std::string(present ? "Text not on the screen" : "Text on the screen") +
                            ": \"" + text + "\"",
                        "Screen:\n" + ScreenListing());
                return true;
            });
    }

    console.addCommand(
        "waitfor-text",
        "waitfor-text TEXT SECONDS  let the simulation run until the display shows TEXT; not "
        "within SECONDS ends the run with exit code 1",
        [&console](const std::vector<std::string>& a, std::string& error) {
            std::string text;
            double seconds = 0;
            // The last word is SECONDS and the words in between form TEXT, so at least three words
            // are needed.
            if (a.size() < 3 || !SimTextArgument({a.begin() + 1, a.end() - 1}, text) ||
                !ParseSeconds(a.back(), &seconds)) {
                error = "Usage: waitfor-text TEXT SECONDS   (quotes around TEXT allowed; SECONDS "
                        "at most 1e9)";
                return false;
            }
            // If the text is already shown, the command returns at once without letting the
            // simulation run.
            if (sim_screen_text.contains(text))
                return true;
            // The limit is kept as typed, so the failure message repeats the user's own spelling.
            const std::string limit = a.back();
            // Both lambdas copy `text` because the wait outlives this call.
            console.waitUntil([text] { return sim_screen_text.contains(text); },
                              [text, limit] {
                                  return "Text not on the screen within " + limit + " s: \"" +
                                         text + "\"\nScreen:\n" + ScreenListing();
                              },
                              seconds);
            return true;
        });

    console.addCommand(
        "expect-shot",
        "expect-shot FILE.png  compare the display dot by dot with a reference picture (relative "
        "to the script); --update-shots writes it instead",
        [&console, &out](const std::vector<std::string>& a, std::string& error) {
            if (a.size() != 2) {
                error = "Usage: expect-shot FILE.png";
                return false;
            }
            const std::string path = console.resolvePath(a[1]);
            // With --update-shots the reference file is written instead of compared.
            SimShotCheck r = sim_expect_shot(dmc, path, sim_options.update_shots != 0);
            // A match passes silently. A written file prints its message. A difference fails the
            // run but counts as a valid line. Only kError falls out of the switch and becomes a
            // command error.
            switch (r.outcome) {
            case SimShotCheck::kMatch:
                return true;
            case SimShotCheck::kWritten:
                out << r.message << std::endl;
                return true;
            case SimShotCheck::kDiffers:
                console.fail(r.message);
                return true;
            case SimShotCheck::kError:
                break;
            }
            error = r.message;
            return false;
        });
}
