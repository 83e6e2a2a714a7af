// Collects the simulator log of a test through the front-end interface.
#pragma once

#include "SimFrontEnd.h"

#include <string>

class LogCapture : public SimFrontEnd {
public:
    LogCapture() { sim_set_front_end(this); }
    ~LogCapture() override { sim_set_front_end(nullptr); }
    void armTimers() override {}
    void eventPass(int64_t) override {}
    void runForever() override {}
    void logLine(const char* line) override { text += line; }

    bool contains(const std::string& s) const { return text.find(s) != std::string::npos; }
    std::string text;
};
