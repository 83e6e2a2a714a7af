// The FLTK front end: the instrument window and the toolkit's event passes.
#pragma once

#include "SimFrontEnd.h"

#include <memory>

class SimConsole;
class SimMainWindow;
struct SimOtherWindows;

class SimGui : public SimFrontEnd {
public:
    // `console` runs --script lines inside the GUI and the lines typed into
    // the inspector window; may be null.
    explicit SimGui(SimConsole* console);
    ~SimGui() override;

    void buildWindows() override;
    void armTimers() override;
    void eventPass(int64_t idle_us) override;
    void runForever() override;
    bool keysFocused() const override;
    void logLine(const char* line) override;

    // Statistics for the idle measurement.
    uint64_t passes() const { return passes_; }

private:
    SimConsole* console_;
    std::unique_ptr<SimMainWindow> window_;
    std::unique_ptr<SimOtherWindows> others_;
    uint64_t passes_ = 0;
};
