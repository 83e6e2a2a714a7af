// Tool window "Trend": the readings of the fitted sensors over the last
// minutes, each with its alarm thresholds and alarm state, updated once per
// simulated second.
#pragma once

#include "TrendHistory.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>

#include <cstdint>
#include <string>

// The plot: one panel per fitted sensor. Its label names it for the console.
class SimTrendPlot : public Fl_Widget {
public:
    SimTrendPlot(int x, int y, int w, int h, const trend::History& history);
    void draw() override;
    // What the panels show, a line per sensor (for the console).
    std::string summary() const;

private:
    void drawPanel(const trend::Series& s, int colour_index, int px, int py, int pw, int ph);
    const trend::History& history_;
};

class SimTrendWindow : public Fl_Double_Window {
public:
    SimTrendWindow();
    // Takes a sample when a simulated second has passed, shown or not, so
    // the window has the last minutes when it opens; redraws only when shown.
    void refresh();
    const trend::History& history() const { return history_; }

private:
    void sample(int64_t t_s);

    trend::History history_;
    SimTrendPlot* plot_;
    int64_t last_s_ = -1;
};
