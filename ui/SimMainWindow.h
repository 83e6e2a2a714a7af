// The main window: the instrument face with its display, LEDs, lamps, horn
// and keys, a dial per sensor and the battery slider.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <cstdint>
#include <memory>

class Face;
class Fl_Dial;
class Fl_DotMatrixDisplay;
class Fl_Value_Slider;
class SimHorn;
class SimLamp;
class SimLED;
class SimScreenshotWindow;

class SimMainWindow : public Fl_Double_Window {
public:
    SimMainWindow();
    ~SimMainWindow() override;

    // Brings the widgets up to the panel outputs and passes face key changes on.
    void refresh();
    // Keys pressed on the face now, bit 0 = left.
    int faceKeys() const;
    Face* face() const { return face_; }
    Fl_DotMatrixDisplay* display() const { return display_; }
    void showScreenshotWindow();

private:
    Face* face_;
    Fl_Dial* dials_[4]; // EC1, EC2, EC3, PL
    Fl_Value_Slider* battery_;
    Fl_DotMatrixDisplay* display_;
    SimLED* led_[2];
    SimLamp* lamp_[2];
    SimHorn* horn_;
    bool face_keys_[3] = {false, false, false};
    uint32_t env_changes_ = ~0u;
    std::unique_ptr<SimScreenshotWindow> shot_window_;
};
