// What the host needs from a front end (window or headless console).
#pragma once

#include <cstdint>

class SimFrontEnd {
public:
    virtual ~SimFrontEnd() = default;

    // Windows and widgets; the headless front end has none.
    virtual void buildWindows() {}
    // Starts the periodic pump and the environment ramps.
    virtual void armTimers() = 0;
    // One event pass from a waiting point. May sleep until `idle_us` real
    // microseconds have passed when nothing is due (idle_us < 0: nothing is due at all).
    virtual void eventPass(int64_t idle_us) = 0;
    // In virtual time while nothing runs: the next moment the front end has
    // something to do (`now` when it cannot tell, so the clock steps a tick).
    virtual int64_t nextEventUs(int64_t now) const { return now; }
    // Hands the thread to the front end for good (the firmware has returned).
    virtual void runForever() = 0;
    // A finished log line for the debug view.
    virtual void logLine(const char* /*line*/) {}
    // Whether the face keys reach the pins (the window has the keyboard focus).
    virtual bool keysFocused() const { return true; }
};

void sim_set_front_end(SimFrontEnd* fe);
SimFrontEnd* sim_front_end();
