/*
 * Records and plots the sensor readings. SimTrendWindow::refresh, while the core runs, takes one
 * sample per simulated second from i2c_gas and gas into history_. SimTrendPlot only reads that
 * history, through a reference, and stacks one panel per fitted sensor above a shared axis of
 * minutes. Colours are chosen by slot index, so a sensor keeps its colour when others come and go.
 */
#include "SimTrendWindow.h"

#include "GasNames.h"
#include "SimClock.h"
#include "SimCore.h"
#include "eep.h"
#include "sensor.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>

namespace {

// One colour per sensor, readable on white.
const Fl_Color kColours[trend::kSensors] = {fl_rgb_color(120, 60, 160), fl_rgb_color(30, 110, 200),
                                            fl_rgb_color(220, 120, 0), fl_rgb_color(30, 140, 60),
                                            fl_rgb_color(190, 30, 30)};
const Fl_Color kAlarmTint = fl_rgb_color(255, 215, 215);
const Fl_Color kGrid = fl_rgb_color(220, 220, 220);
constexpr int kLeft = 64;  // room for the value labels
constexpr int kRight = 70; // room for the threshold names

std::string Number(double v, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace

SimTrendPlot::SimTrendPlot(int x, int y, int w, int h, const trend::History& history)
    : Fl_Widget(x, y, w, h, "Readings"), history_(history) {
    // The label only names the plot for the console; the panels say the rest.
    align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT);
    labeltype(FL_NO_LABEL);
}

std::string SimTrendPlot::summary() const {
    return trend::Summary(history_);
}

void SimTrendPlot::draw() {
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    int n = history_.fittedCount();
    fl_font(FL_HELVETICA, 12);
    if (n == 0) {
        fl_color(FL_BLACK);
        fl_draw("No sensor readings yet: switch the instrument on.", x(), y(), w(), h(),
                FL_ALIGN_CENTER);
        fl_pop_clip();
        return;
    }
    const int axis = 18; // the time axis below the panels
    // The height is shared among fitted sensors only: h 440 with two fitted gives (440 - 18) / 2 =
    // 211 each, and each panel is inset 4 pixels above and below.
    int ph = (h() - axis) / n;
    // k counts the panels drawn, so empty slots leave no gap.
    int k = 0;
    for (int i = 0; i < trend::kSensors; i++) {
        const trend::Series& s = history_.series(i);
        if (!s.fitted)
            continue;
        drawPanel(s, i, x() + kLeft, y() + k * ph + 4, w() - kLeft - kRight, ph - 8);
        k++;
    }
    // Minutes before now along the bottom.
    fl_color(FL_BLACK);
    int span_min = (int)(history_.span() / 60);
    int pw = w() - kLeft - kRight;
    for (int m = 0; m <= span_min; m++) {
        // Minute m sits m * 60 / span of the width to the left of now. With pw = 620 - 64 - 70 =
        // 486 and a 300 s span, the ticks are about 97 pixels apart.
        int tx = x() + kLeft + pw - (int)((int64_t)m * 60 * pw / history_.span());
        std::string t = m == 0 ? "now" : "-" + std::to_string(m) + " min";
        fl_draw(t.c_str(), tx - 30, y() + h() - axis, 60, axis, FL_ALIGN_CENTER);
    }
    fl_pop_clip();
}

void SimTrendPlot::drawPanel(const trend::Series& s, int colour_index, int px, int py, int pw,
                             int ph) {
    auto range = trend::ValueRange(s);
    double lo = range.first, hi = range.second;
    int64_t now = history_.now(), span = history_.span();
    // sx maps now - span .. now onto px .. px + pw, multiplying in 64 bits before dividing. sy
    // puts lo at the bottom edge and hi at the top.
    auto sx = [&](int64_t t) { return px + (int)((t - (now - span)) * pw / span); };
    auto sy = [&](double v) { return py + ph - (int)std::lround((v - lo) / (hi - lo) * ph); };

    // Alarm periods tinted behind the line.
    fl_color(kAlarmTint);
    for (size_t i = 0; i < s.samples.size(); i++) {
        const trend::Sample& a = s.samples[i];
        if (!(a.status & trend::kAlarmBits))
            continue;
        // A band reaches the next sample, or one second past the last one, and is at least one
        // pixel wide.
        int64_t end = i + 1 < s.samples.size() ? s.samples[i + 1].t_s : a.t_s + 1;
        fl_rectf(sx(a.t_s), py, std::max(1, sx(end) - sx(a.t_s)), ph);
    }
    fl_color(kGrid);
    fl_line(px, sy(0), px + pw, sy(0));
    fl_color(FL_BLACK);
    fl_rect(px, py, pw, ph);
    fl_font(FL_HELVETICA, 11);
    fl_draw(Number(hi, s.decimals).c_str(), px - kLeft, py, kLeft - 4, 12, FL_ALIGN_RIGHT);
    fl_draw(Number(lo, s.decimals).c_str(), px - kLeft, py + ph - 12, kLeft - 4, 12,
            FL_ALIGN_RIGHT);

    // Thresholds dashed in the sensor's colour, named at the right end.
    Fl_Color colour = kColours[colour_index];
    static const char* const kNames[3] = {"A1", "A2", "A3"};
    for (int a = 0; a < 3; a++) {
        // A threshold of 0 counts as unset and is not drawn.
        if (s.thresholds[a] == 0)
            continue;
        int ty = sy(s.thresholds[a]);
        fl_color(colour);
        fl_line_style(FL_DASH, 1);
        fl_line(px, ty, px + pw, ty);
        fl_line_style(0);
        std::string t = std::string(kNames[a]) + " " + Number(s.thresholds[a], s.decimals);
        fl_draw(t.c_str(), px + pw + 4, ty - 6, kRight - 8, 12, FL_ALIGN_LEFT);
    }

    // The readings.
    fl_color(colour);
    fl_line_style(FL_SOLID, 2);
    fl_begin_line();
    for (const trend::Sample& a : s.samples)
        fl_vertex(sx(a.t_s), sy(a.value));
    fl_end_line();
    fl_line_style(0);

    // Name, newest value and alarm state in the top left corner, on white.
    std::string head = s.gas;
    std::string alarm;
    if (!s.samples.empty()) {
        head += " " + Number(s.samples.back().value, s.decimals) + " " + s.unit;
        alarm = trend::AlarmText(s.samples.back().status);
    }
    fl_font(FL_HELVETICA_BOLD, 12);
    // The white patch is only as wide as the texts, so the line stays visible beside them.
    int hw = (int)fl_width(head.c_str()) + 8;
    int aw = alarm.empty() ? 0 : (int)fl_width(alarm.c_str()) + 8;
    fl_color(FL_WHITE);
    fl_rectf(px + 1, py + 1, hw + aw, 15);
    fl_color(colour);
    fl_draw(head.c_str(), px + 4, py + 1, hw, 15, FL_ALIGN_LEFT);
    if (!alarm.empty()) {
        fl_color(FL_RED);
        fl_draw(alarm.c_str(), px + 4 + hw, py + 1, aw, 15, FL_ALIGN_LEFT);
    }
}

SimTrendWindow::SimTrendWindow() : Fl_Double_Window(620, 440, "Trend") {
    begin();
    plot_ = new SimTrendPlot(0, 0, 620, 440, history_);
    end();
    resizable(plot_);
    size_range(360, 200);
}

void SimTrendWindow::sample(int64_t t_s) {
    for (int s = 0; s < trend::kSensors; s++) {
        const I2C_GAS_STRUCT& g = i2c_gas[s];
        // ga 0 marks an empty slot: its series is dropped from the plot and no sample is taken.
        if (g.ga == 0) {
            if (history_.series(s).fitted)
                history_.unfit(s);
            continue;
        }
        // pot is a power of ten applied to the readings and thresholds. For example, pot -1 turns
        // 205 into 20.5, shown with 1 decimal; pot 0 or more shows no decimals.
        double f = std::pow(10.0, g.pot);
        double thresholds[3] = {g.a0 * f, g.a1 * f, g.a2 * f};
        history_.describe(s, orn::gasTypeToCString(g.ga), orn::gasUnitToCString(g.ge),
                          g.pot < 0 ? -g.pot : 0, thresholds);
        history_.add(s, t_s, gas.readout[s] * f, gas.status[s]);
    }
}

void SimTrendWindow::refresh() {
    if (!sim_core.running)
        return;
    // Whole simulated seconds. Later calls in the same second return here, and a jump of several
    // seconds gives only one sample.
    int64_t t = sim_timestamp() / 1000000;
    if (t == last_s_)
        return;
    last_s_ = t;
    sample(t);
    if (shown() && visible())
        plot_->redraw();
}
