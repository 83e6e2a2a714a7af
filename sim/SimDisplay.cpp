/*
 * Routes the firmware's display writes to the emulated controller dmc and to the screen-text
 * tracker, and saves pictures of the display. Every save first brings the background up to the
 * panel's backlight colour, then writes a BMP or a PNG. Button shots and named automatic shots
 * share one counter, shot_n. Named shots are taken only with auto_shot on, and once per name
 * address. The register function exposes controller state and shot settings to the tool windows.
 */
#include "SimDisplay.h"

#include "SimHost.h"
#include "SimPanel.h"
#include "SimScreenText.h"
#include "SimValues.h"
#include "sim_hooks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <set>

Sim_ST7565 dmc(132, 65);
DmdBackground dmd_background;
SimShotSettings sim_shot_settings;

namespace {

int shot_n = 0;
// Names the firmware has asked for, by address: one file per name and process.
std::set<const void*> shotmap;

// A name ending in ".bmp" (any case) asks for a BMP picture, any other a PNG.
bool NamesBmp(const char* path) {
    size_t n = std::strlen(path);
    // Checking n >= 4 keeps the suffix pointer inside the string; "x.BMP" matches, but a bare
    // "bmp" does not.
    return n >= 4 && strcasecmp(path + n - 4, ".bmp") == 0;
}

int Save(const char* path, bool with_background, std::string* reason = nullptr) {
    sim_display_sync_background();
    bool framed = sim_shot_settings.printable;
    // A BMP never gets the background; a PNG gets it only when with_background is set.
    int rc = NamesBmp(path)
                 ? SaveBMP(&dmc, path, framed, reason)
                 : SavePNG(&dmc, path, framed, with_background ? &dmd_background : nullptr, reason);
    if (rc < 0)
        sim_log("Screen shot: error code %d\n", rc);
    return rc;
}

} // namespace

void sim_display_sync_background() {
    dmd_background.set(sim_panel.bl_color);
}

int sim_save_screenshot_as_png(std::string* file, std::string* reason) {
    char name[32];
    // The counter advances even when the save fails, so a number is never reused; %03d pads to
    // three digits, e.g. "Shot_007.png".
    std::snprintf(name, sizeof name, "Shot_%03d.png", shot_n++);
    if (file)
        *file = name;
    return Save(name, true, reason);
}

int sim_save_screenshot_to(const char* path, std::string* reason) {
    return Save(path, true, reason);
}

int sim_shot_counter() {
    return shot_n;
}

void screenshot(const char* name) {
    if (!name) {
        sim_save_screenshot_as_png();
        return;
    }
    // The set is keyed by the name's address, not its text: the same text at two addresses gives
    // two files, and a repeated address gives none. With auto_shot off nothing is recorded, so
    // that name can still be shot later.
    if (!sim_shot_settings.auto_shot || !shotmap.insert(name).second)
        return;
    char number[16];
    std::snprintf(number, sizeof number, "%03d", shot_n++);
    std::string file = std::string("Shot_") + number + "_auto_" + name + ".png";
    // Automatic shots are saved without the background.
    Save(file.c_str(), false);
}

void sim_dsp_idata(u8 b) {
    dmc.Instruction(b);
}

void sim_dsp_dispdata(u8 b) {
    // Read-modify-write changes dots in place (inverting a menu line, a
    // point): the text there stays what it was.
    if (!dmc.ReadModifyWrite())
        sim_screen_text.written(dmc.Column(), dmc.Page());
    dmc.DisplayData(b);
    // Redrawn after every data byte so the view follows each write.
    dmc.Redraw();
}

void sim_dsp_char(u8 c, u8 font, u8 x, u8 page, u8 width) {
    sim_screen_text.printed(c, font, x, page, width);
}

u8 sim_dsp_readdata() {
    return dmc.Read();
}

void sim_display_register_values() {
    auto reg = sim_value_register;
    reg("dsp.contrast", [] { return dmc.Contrast(); });
    reg("dsp.start_line", [] { return dmc.StartLine(); });
    reg("dsp.display_on", [] { return dmc.DisplayOn(); });
    reg("dsp.reverse", [] { return dmc.ReverseDisplay(); });
    reg("dsp.all_points_on", [] { return dmc.AllPointsOn(); });
    reg("dsp.page", [] { return dmc.Page(); });
    reg("dsp.column", [] { return dmc.Column(); });
    reg("dsp.bl_color", [] {
        sim_display_sync_background();
        return dmd_background.value();
    });
    reg("shot.count", [] { return sim_shot_counter(); });
    reg("shot.auto", [] { return sim_shot_settings.auto_shot; });
    reg("shot.printable", [] { return sim_shot_settings.printable; });
}
