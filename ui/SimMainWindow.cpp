#include "SimMainWindow.h"

#include "AtomicFile.h"
#include "Fl_DotMatrixDisplay.h"
#include "SimControlSync.h"
#include "SimDisplay.h"
#include "SimEnvironment.h"
#include "SimGasDial.h"
#include "SimI2C.h"
#include "SimOtherWindows.h"
#include "SimPanel.h"
#include "SimPower.h"
#include "SimWidgets.h"
#include "GasNames.h"
#include "eep.h"
#include "sensor.h"
#include "sim_hooks.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/fl_ask.H>
#include <FL/Fl_File_Chooser.H>

#include <cstdint>
#include <string>

namespace {

// Environment value each dial moves; sensor numbers as the ramps count them,
// which are also the logical sensors they feed. Until the firmware has read
// the sensor memories a dial spans `lo` to `hi` with its stretch.
struct DialSpec {
    int x, y;
    const char* slot;
    Fl_Align align;
    double lo, hi;
    int decimals;
    int sensor;
};
const DialSpec kDials[4] = {
    {125, 425, "EC1", FL_ALIGN_LEFT, 0, 100, 0, 1},
    {225, 425, "EC2", FL_ALIGN_RIGHT, 0, 300, 0, 2},
    {125, 325, "EC3", FL_ALIGN_LEFT, 0, 25, 1, 3},
    {225, 325, "PL", FL_ALIGN_RIGHT, 0, 100, 0, 4},
};

dial::Scale DefaultScale(const DialSpec& d) {
    dial::Scale s;
    s.lo = d.lo;
    s.hi = d.hi;
    s.decimals = d.decimals;
    return s;
}

double& GasValue(int sensor) {
    return sensor == 4 ? sim_env.pl_concentration : sim_env.ec_norm[sensor - 1];
}

void DialCb(Fl_Widget* w, void* data) {
    int sensor = (int)(intptr_t)data;
    auto* dial = static_cast<SimGasDial*>(w);
    GasValue(sensor) = dial->value();
    dial->updateLabel();
    sim_env_apply_gas(sensor);
    sim_env.changes++;
}

void BatteryCb(Fl_Widget* w, void*) {
    sim_env.ubat_mv = static_cast<Fl_Value_Slider*>(w)->value();
    sim_env_apply_all();
    sim_env.changes++;
}

void ShowMenuCb(Fl_Widget* w, void*) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(w)->mvalue();
    if (item && item->label())
        SimToggleWindow(item->label());
}

} // namespace

const char* const SimMainWindow::kToolWindows[kToolWindowCount] = {
    "Additional controls", "Charge", "Sensor status flags", "Screenshot", "Debug actions",
    "Connection",          "Debug",  "DebugWatch",          "Trend",      "Inspector"};

bool SimSaveDeviceEeprom(const char* path, std::string* message) {
    std::string reason = "no device memory";
    if (eep_int && eep_int->saveToFile(path, &reason) == 0)
        return true;
    std::string text = orn::cannotWrite(path, reason);
    sim_log("%s\n", text.c_str());
    if (message)
        *message = text;
    return false;
}

void save_eeprom_cb(Fl_Widget*, void*) {
    std::string message;
    if (!SimSaveDeviceEeprom(kSavedEepromName, &message))
        fl_alert("%s", message.c_str());
}

void save_eeprom_as_cb(Fl_Widget*, void*) {
    const char* path = fl_file_chooser("Save EEPROM", "*.bin", kSavedEepromName);
    if (!path)
        return;
    // The chooser's buffer changes with the next dialog.
    std::string file = path;
    std::string message;
    if (!SimSaveDeviceEeprom(file.c_str(), &message))
        fl_alert("%s", message.c_str());
}

// Off as the firmware switches off, a second off, on again.
void power_cycle_cb(Fl_Widget*, void*) {
    const char* why = nullptr;
    if (!sim_power_request_cycle(1.0, &why))
        fl_alert("Power cycle: %s", why);
}

// Model name and build date, so a picture of the window tells which build ran.
const char* const kSimMainWindowTitle = "K730 Simulator (" __DATE__ ")";

SimMainWindow::SimMainWindow() : Fl_Double_Window(400, 525, kSimMainWindowTitle) {
    begin();
    menu_ = new Fl_Menu_Bar(0, 0, 400, 25);
    menu_->add("File/Save EEPROM", 0, save_eeprom_cb);
    menu_->add("File/Save EEPROM as...", 0, save_eeprom_as_cb);
    menu_->add("File/Power cycle", 0, power_cycle_cb);
    // Each item shows and hides the window of its name; the tick follows it.
    for (int i = 0; i < kToolWindowCount; i++)
        menu_index_[i] = menu_->add((std::string("Show/") + kToolWindows[i]).c_str(), 0, ShowMenuCb,
                                    nullptr, FL_MENU_TOGGLE);

    face_ = new Face(0, 25, 400, 500);

    for (int i = 0; i < 4; i++) {
        const DialSpec& d = kDials[i];
        dials_[i] = new SimGasDial(d.x, d.y, 50, 50, d.slot);
        dials_[i]->value(GasValue(d.sensor));
        dials_[i]->setScale(DefaultScale(d));
        dials_[i]->align(d.align);
        dials_[i]->callback(DialCb, (void*)(intptr_t)d.sensor);
    }

    battery_ = new Fl_Value_Slider(125, 475, 150, 40, "U(Bat)");
    battery_->type(FL_HOR_NICE_SLIDER);
    battery_->range(1500, 3500);
    battery_->step(10);
    battery_->value(sim_env.ubat_mv);
    battery_->align(FL_ALIGN_TOP);
    battery_->labelcolor(FL_WHITE);
    battery_->callback(BatteryCb);

    display_ = new Fl_DotMatrixDisplay(70, 110, 264, 130);
    display_->set_background(&dmd_background);
    display_->set_dot_matrix_controller(&dmc);

    led_[0] = new SimLED(135, 250, 24, 24);
    led_[1] = new SimLED(245, 250, 24, 24);
    lamp_[0] = new SimLamp(90, 475, 20, 40);
    lamp_[1] = new SimLamp(290, 475, 20, 40);
    horn_ = new SimHorn(120, 285, 30, 30);
    end();

    // Everything on the face scales with it; the menu bar keeps its height.
    resizable(face_);
    size_range(200, 275);
    env_changes_ = sim_env.changes;
}

SimMainWindow::~SimMainWindow() = default;

int SimMainWindow::handle(int event) {
    // A stray Escape must not end a run.
    if (event == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return 1;
    return Fl_Double_Window::handle(event);
}

int SimMainWindow::faceKeys() const {
    return face_->pressedKeys();
}

void SimMainWindow::refresh() {
    led_[0]->set(sim_panel.led[0]);
    led_[1]->set(sim_panel.led[1]);
    lamp_[0]->set(sim_panel.lamp);
    lamp_[1]->set(sim_panel.lamp);
    horn_->enable(sim_panel.horn);
    display_->set_bg_color(sim_panel.bl_color);

    // Only changes of the face reach the panel, so console presses stand.
    int keys = face_->pressedKeys();
    for (int i = 0; i < 3; i++) {
        bool pressed = (keys >> i) & 1;
        if (pressed != face_keys_[i]) {
            face_keys_[i] = pressed;
            sim_panel.key[i] = pressed;
        }
    }

    // Ramps and the console move the environment; the dials follow.
    if (env_changes_ != sim_env.changes) {
        env_changes_ = sim_env.changes;
        for (int i = 0; i < 4; i++) {
            SimShowHostState(dials_[i], GasValue(kDials[i].sensor));
            dials_[i]->updateLabel();
        }
        SimShowHostState(battery_, sim_env.ubat_mv);
    }

    // Every pass would be wasted work: a few times a second is plenty.
    if (++slow_sync_ % 64 == 0) {
        syncMenu();
        syncDialScales();
    }
}

void SimMainWindow::syncDialScales() {
    for (int i = 0; i < 4; i++) {
        const DialSpec& d = kDials[i];
        int s = d.sensor;
        const SEN_GAS_STRUCT& g = sensors[s].sgas;
        dial::Scale scale = DefaultScale(d);
        if (i2c_gas[s].ga != 0)
            scale =
                dial::FromGasRecord(scale, orn::gasTypeToCString(i2c_gas[s].ga),
                                    orn::gasUnitToCString(i2c_gas[s].ge), g.pot, g.mbb, g.mbe_max);
        if (scale != dials_[i]->scale())
            dials_[i]->setScale(scale);
    }
}

void SimMainWindow::syncMenu() {
    for (int i = 0; i < kToolWindowCount; i++) {
        auto* item = const_cast<Fl_Menu_Item*>(&menu_->menu()[menu_index_[i]]);
        bool shown = SimWindowShown(kToolWindows[i]);
        if (shown != (item->value() != 0)) {
            if (shown)
                item->set();
            else
                item->clear();
        }
    }
}
