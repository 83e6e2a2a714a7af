// The instrument's display as the host keeps it: the controller the firmware
// drives, the panel background, and the screenshots taken of it.
#pragma once

#include "Sim_ST7565.h"

#include <string>

extern Sim_ST7565 dmc; // 132 x 65 dots
extern DmdBackground dmd_background;

struct SimShotSettings {
    bool auto_shot = false; // the firmware's named requests save files
    bool printable = false; // framed, black on white
};
extern SimShotSettings sim_shot_settings;

// Brings the panel background up to the firmware's backlight colour, as the
// pump passes it on.
void sim_display_sync_background();

// The screenshot button: the next "Shot_%03d.png" in the working directory.
// Returns the SavePNG result; the file name goes to `file` and the reason of
// a failure to `reason` when given.
int sim_save_screenshot_as_png(std::string* file = nullptr, std::string* reason = nullptr);
// The same picture under a chosen name, as BMP when the name ends in ".bmp";
// the counter is left alone.
int sim_save_screenshot_to(const char* path, std::string* reason = nullptr);
// The number the next screenshot gets.
int sim_shot_counter();

// Display state under `get` names (dsp.*, shot.*).
void sim_display_register_values();
