/*
 * Builds the "Additional controls" window and links its controls to the environment sim_env and
 * the panel outputs sim_panel. Each callback writes its value into sim_env, reapplies the
 * environment (all of it, or only gas 4 for the dial) and bumps sim_env.changes. refresh copies
 * values into the controls only when sim_env.changes or sim_panel.changes differs from its saved
 * counter, leaving any control the mouse holds. The ADC list is read only when the Refresh button
 * calls refreshAdc.
 */
#include "SimEnvWindow.h"

#include "SimAdc.h"
#include "SimControlSync.h"
#include "SimEnvironment.h"
#include "SimPanel.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Dial.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Output.H>
#include <FL/Fl_Value_Slider.H>

#include <string>

namespace {

void temperature_cb(Fl_Widget* w, void*) {
    sim_env.temperature_c = static_cast<Fl_Value_Slider*>(w)->value();
    sim_env_apply_all();
    // Bumping the counter makes the refresh passes of this and the other windows copy the new
    // state into their controls.
    sim_env.changes++;
}

void refresh_scroll_adc_cb(Fl_Widget*, void* self) {
    static_cast<SimEnvWindow*>(self)->refreshAdc();
}

void cb_slider_uext(Fl_Widget* w, void*) {
    sim_env.uext_mv = static_cast<Fl_Value_Slider*>(w)->value();
    sim_env_apply_all();
    sim_env.changes++;
}

void cause_pl_power_error_cb(Fl_Widget* w, void*) {
    sim_env.pl_power_error = static_cast<Fl_Check_Button*>(w)->value() != 0;
    sim_env_apply_all();
    sim_env.changes++;
}

void pl_100vol_cb(Fl_Widget* w, void*) {
    // The same gas the face's PL dial sets; that dial follows.
    sim_env.pl_concentration = static_cast<Fl_Dial*>(w)->value();
    // Only sensor 4 is reapplied, the same number the main window's PL dial passes for this gas.
    sim_env_apply_gas(4);
    sim_env.changes++;
}

void SetIfChanged(Fl_Progress* p, double value) {
    // Setting only on a change avoids redrawing the bar on every refresh; comparing as float
    // matches what the bar stores.
    if (p->value() != (float)value)
        p->value((float)value);
}

} // namespace

SimEnvWindow::SimEnvWindow() : Fl_Double_Window(430, 330, "Additional controls") {
    begin();
    simtemp = new Fl_Value_Slider(15, 25, 50, 260, "Temp (mV)");
    simtemp->type(FL_VERT_NICE_SLIDER);
    // Warm at the top.
    simtemp->range(60, -20);
    simtemp->step(0.1);
    simtemp->align(FL_ALIGN_TOP);
    simtemp->callback(temperature_cb);

    scroll_adc = new Fl_Scroll(80, 25, 120, 260, "ADC");
    scroll_adc->type(Fl_Scroll::VERTICAL_ALWAYS);
    scroll_adc->align(FL_ALIGN_TOP);
    scroll_adc->box(FL_DOWN_BOX);
    for (int ch = 0; ch < NVCHANNELS; ch++) {
        adc_digits[ch] = new Fl_Value_Output(110, 28 + ch * 24, 65, 22);
        adc_digits[ch]->copy_label(std::to_string(ch).c_str());
        adc_digits[ch]->align(FL_ALIGN_LEFT);
    }
    scroll_adc->end();
    auto* refresh_button = new Fl_Button(80, 295, 120, 25, "Refresh");
    refresh_button->callback(refresh_scroll_adc_cb, this);

    progress_pl_active = new Fl_Progress(215, 25, 200, 20, "Mess");
    progress_pl_passive = new Fl_Progress(215, 70, 200, 20, "Vergleich");
    for (Fl_Progress* p : {progress_pl_active, progress_pl_passive}) {
        p->minimum(0);
        p->maximum(255);
        p->align(FL_ALIGN_TOP);
        p->selection_color(FL_BLUE);
    }

    slider_uext = new Fl_Value_Slider(215, 115, 200, 25, "Uext");
    slider_uext->type(FL_HOR_NICE_SLIDER);
    slider_uext->range(0, 2500);
    slider_uext->step(1);
    slider_uext->align(FL_ALIGN_TOP);
    slider_uext->callback(cb_slider_uext);

    check_cause_power_error = new Fl_Check_Button(215, 150, 210, 25, "Cause power error (PL)");
    check_cause_power_error->callback(cause_pl_power_error_cb);

    dial_pl_100vol = new Fl_Dial(285, 200, 60, 60, "PL 100Vol");
    dial_pl_100vol->range(0, 100);
    dial_pl_100vol->callback(pl_100vol_cb);
    end();

    // Starting one behind the counters makes the first refresh below see a change and fill every
    // control.
    env_changes_ = sim_env.changes - 1;
    panel_changes_ = sim_panel.changes - 1;
    refresh();
}

void SimEnvWindow::refresh() {
    if (env_changes_ != sim_env.changes) {
        env_changes_ = sim_env.changes;
        SimShowHostState(simtemp, sim_env.temperature_c);
        SimShowHostState(slider_uext, sim_env.uext_mv);
        // Clamping to the dial's 0 to 100 range keeps the needle on the dial; for example 120
        // shows as 100.
        SimShowHostState(dial_pl_100vol, dial_pl_100vol->clamp(sim_env.pl_concentration));
        SimShowHostState(check_cause_power_error, sim_env.pl_power_error);
    }
    if (panel_changes_ != sim_panel.changes) {
        panel_changes_ = sim_panel.changes;
        SetIfChanged(progress_pl_active, sim_panel.bar_active);
        SetIfChanged(progress_pl_passive, sim_panel.bar_passive);
    }
}

void SimEnvWindow::refreshAdc() {
    for (int ch = 0; ch < NVCHANNELS; ch++)
        adc_digits[ch]->value(sim_get_vchannel_digits((unsigned char)ch));
}
