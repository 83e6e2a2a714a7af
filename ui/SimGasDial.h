// A gas dial of the face: turns the gas of one sensor input, names the gas
// and unit, shows the value, and marks the stretch beyond the measuring
// range in red.
#pragma once

#include "DialScale.h"

#include <FL/Fl_Dial.H>

#include <string>

class SimGasDial : public Fl_Dial {
public:
    // `slot`: the input's name (EC1 ...), shown while no gas is known.
    SimGasDial(int x, int y, int w, int h, const char* slot);

    void draw() override;
    // A new scale keeps the value; the label follows value and scale.
    void setScale(const dial::Scale& scale);
    const dial::Scale& scale() const { return scale_; }
    // The input's name, which finds the dial whatever its label says.
    const std::string& slot() const { return slot_; }
    // Brings the label up to the value; cheap when nothing changed.
    void updateLabel();

private:
    std::string slot_;
    dial::Scale scale_;
    std::string label_;
};
