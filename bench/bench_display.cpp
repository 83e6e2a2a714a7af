// Display path: controller bytes per second through sim_dsp_dispdata, the
// firmware's data write, first into the bare controller model, then with the
// dot-matrix widget watching it in a shown window and one event pass after
// every full screen, as the firmware's waiting points give. The widget must
// repaint once per pass, not once per byte.
//
// Needs an X display for the second part (run under xvfb-run); without one
// the window stays unmapped and the figure says so.
//
// Usage: bench_display [SECONDS per part] [SCREENS per part, instead of the time]
#include "Fl_DotMatrixDisplay.h"
#include "SimDisplay.h"
#include "sim_hooks.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 9;     // 65 rows: eight full pages and the icon row
constexpr int kColumns = 132; // one byte per column and page
constexpr int kScreenBytes = kPages * kColumns;
// A full screen each simulated second at a real-time factor of 1000.
constexpr double kTargetBytesPerSecond = 1000.0 * kScreenBytes;

class CountingDisplay : public Fl_DotMatrixDisplay {
public:
    using Fl_DotMatrixDisplay::Fl_DotMatrixDisplay;
    void draw() override {
        draws++;
        Fl_DotMatrixDisplay::draw();
    }
    long draws = 0;
};

// One screen as the driver writes it: page and column address, then the bytes.
void WriteScreen(unsigned seed) {
    for (int page = 0; page < kPages; page++) {
        sim_dsp_idata((u8)(0xB0 | page));
        sim_dsp_idata(0x10);
        sim_dsp_idata(0x00);
        for (int col = 0; col < kColumns; col++)
            sim_dsp_dispdata((u8)(seed + page * 31 + col * 7));
    }
}

struct Result {
    double bytes_per_s;
    long screens;
};

// Runs for `seconds`, or exactly `fixed` screens when that is positive (for
// instruction counts under callgrind).
template <typename Pass> Result Run(double seconds, long fixed, Pass pass) {
    Clock::time_point t0 = Clock::now(), t;
    long screens = 0;
    do {
        for (int i = 0; i < 16; i++) {
            WriteScreen((unsigned)screens);
            screens++;
            pass();
        }
        t = Clock::now();
    } while (fixed > 0 ? screens < fixed : std::chrono::duration<double>(t - t0).count() < seconds);
    double s = std::chrono::duration<double>(t - t0).count();
    return {screens * (double)kScreenBytes / s, screens};
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(seconds > 0))
        seconds = 1.0;
    long fixed = argc > 2 ? std::atol(argv[2]) : 0;

    // The firmware's orientation: columns not mirrored, rows not mirrored.
    sim_dsp_idata(0xA1);
    sim_dsp_idata(0xC0);
    sim_dsp_idata(0x40);

    dmc.SetObserver(nullptr);
    Result bare = Run(seconds, fixed, [] {});

    bool mapped = std::getenv("DISPLAY") != nullptr;
    Fl_Window win(300, 160, "bench_display");
    CountingDisplay widget(18, 15, 264, 130);
    win.end();
    widget.set_dot_matrix_controller(&dmc);
    if (mapped) {
        win.show();
        for (int i = 0; i < 50 && !win.shown(); i++)
            Fl::wait(0.01);
        Fl::check();
    }
    widget.draws = 0;
    Result watched = Run(seconds, fixed, [] { Fl::check(); });
    widget.set_dot_matrix_controller(nullptr);

    std::printf("display: controller model alone: %.2f Mbytes/s through sim_dsp_dispdata\n",
                bare.bytes_per_s / 1e6);
    std::printf("display: with the widget%s and an event pass per screen: %.2f Mbytes/s, "
                "%.2f repaints per screen of %d bytes; target >= %.2f Mbytes/s "
                "(a full screen per simulated second at 1000x): ratio %.1f\n",
                mapped ? "" : " (no display: window unmapped)", watched.bytes_per_s / 1e6,
                watched.screens ? (double)widget.draws / watched.screens : 0.0, kScreenBytes,
                kTargetBytesPerSecond / 1e6, watched.bytes_per_s / kTargetBytesPerSecond);
    return 0;
}
