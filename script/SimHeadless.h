// Front end without a display: console on stdin and --script, pump and ramps
// scheduled on the simulation clock.
#pragma once

#include "SimConsole.h"
#include "SimFrontEnd.h"

class SimHeadless : public SimFrontEnd {
public:
    explicit SimHeadless(SimConsole& console) : console_(console) {}

    void armTimers() override;
    void eventPass(int64_t idle_us) override;
    void runForever() override;
    int64_t nextEventUs(int64_t now) const override;

private:
    SimConsole& console_;
};
