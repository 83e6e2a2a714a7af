// The main window: the instrument face with its display, LEDs, lamps, horn
// and keys, a dial per sensor and the battery slider.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <string>

class Face;
class Fl_DotMatrixDisplay;
class Fl_Value_Slider;
class SimGasDial;
class SimHorn;
class SimLamp;
class SimLED;
class Fl_Menu_Bar;
class Fl_Widget;

class SimMainWindow : public Fl_Double_Window {
public:
    SimMainWindow();
    ~SimMainWindow() override;

    // Takes Escape, which the toolkit would turn into closing the window.
    int handle(int event) override;
    // Brings the widgets up to the panel outputs and passes face key changes on.
    void refresh();
    // Keys pressed on the face now, bit 0 = left.
    int faceKeys() const;
    Face* face() const { return face_; }
    Fl_DotMatrixDisplay* display() const { return display_; }
    // Ticks the menu's window items of the windows shown now.
    void syncMenu();

    // Titles of the windows the "Show" menu opens, in menu order.
    static constexpr int kToolWindowCount = 10;
    static const char* const kToolWindows[kToolWindowCount];

private:
    Fl_Menu_Bar* menu_;
    int menu_index_[kToolWindowCount];
    unsigned slow_sync_ = 0;
    Face* face_;
    // The gas and range of the sensor behind each dial, once the firmware
    // has read its memory.
    void syncDialScales();

    SimGasDial* dials_[4]; // EC1, EC2, EC3, PL
    Fl_Value_Slider* battery_;
    Fl_DotMatrixDisplay* display_;
    SimLED* led_[2];
    SimLamp* lamp_[2];
    SimHorn* horn_;
    bool face_keys_[3] = {false, false, false};
    uint32_t env_changes_ = ~0u;
};

// "K730 Simulator (Mmm dd yyyy)", the build date in the compiler's form.
extern const char* const kSimMainWindowTitle;

// The device memory's file in the working directory ("Save EEPROM").
constexpr const char* kSavedEepromName = "eep_int_non_smart.bin";
// Writes the device EEPROM (0xA0) whole; a failure is logged.
bool SimSaveDeviceEeprom(const char* path, std::string* message = nullptr);
// Menu: "Save EEPROM" writes kSavedEepromName; "Save EEPROM as..." asks.
void save_eeprom_cb(Fl_Widget*, void*);
void save_eeprom_as_cb(Fl_Widget*, void*);
