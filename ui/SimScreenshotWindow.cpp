/*
 * Builds the Screenshot window and links its controls to the host. The two check boxes write
 * sim_shot_settings directly. The radio buttons and Set both go through set_lang_cb, which sends
 * the first ticked button's language to sim_set_language. refresh copies the settings back and
 * moves the radio buttons only when the host's language changes, which it tracks in
 * shown_language_.
 */
#include "SimScreenshotWindow.h"

#include "SimControlSync.h"
#include "SimDebugActions.h"
#include "SimDisplay.h"
#include "SimHost.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>

namespace {

// Rows are in button order, and language is the number sim_set_language takes, not the row. So
// Polish is 6, while Finnish, the row after it, is 5.
struct LanguageButton {
    const char* label;
    int language; // command-line numbering
    bool active;
};
// Only the languages the instrument has texts for can be picked by hand.
const LanguageButton kLanguages[SimScreenshotWindow::kLanguageButtons] = {
    {"German", 0, true},   {"English (UK)", 1, true}, {"English (US)", 2, true},
    {"French", 3, true},   {"Spanish", 4, false},     {"Polish", 6, false},
    {"Finnish", 5, false}, {"Russian", 7, false},
};

void AutoShotCb(Fl_Widget* w, void*) {
    sim_shot_settings.auto_shot = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

void PrintableCb(Fl_Widget* w, void*) {
    sim_shot_settings.printable = static_cast<Fl_Check_Button*>(w)->value() != 0;
}

} // namespace

void sim_save_screenshot_as_png_cb(Fl_Widget*, void*) {
    // Failures are logged by the host.
    sim_save_screenshot_as_png();
}

void set_lang_cb(Fl_Widget*, void* window) {
    auto* w = static_cast<SimScreenshotWindow*>(window);
    int language = w->tickedLanguage();
    // This is -1 when no button is ticked, for example while the host's language matches no row;
    // nothing is sent then.
    if (language < 0)
        return;
    sim_set_language(language);
}

SimScreenshotWindow::SimScreenshotWindow() : Fl_Double_Window(220, 395, "Screenshot") {
    begin();
    auto* shot = new Fl_Button(10, 10, 200, 30, "Screenshot");
    shot->callback(sim_save_screenshot_as_png_cb);
    autoshot = new Fl_Check_Button(10, 45, 200, 25, "Auto shot");
    autoshot->callback(AutoShotCb);
    choice_bw_shot = new Fl_Check_Button(10, 75, 200, 25, "printable");
    choice_bw_shot->callback(PrintableCb);

    auto* group = new Fl_Group(10, 125, 200, 225, "Language");
    group->box(FL_ENGRAVED_BOX);
    group->align(FL_ALIGN_TOP_LEFT);
    for (int i = 0; i < kLanguageButtons; i++) {
        // Rows are 27 pixels apart: the eighth starts at 130 + 7 * 27 = 319 and ends at 344,
        // inside the group, which ends at 350.
        language[i] = new Fl_Round_Button(20, 130 + i * 27, 180, 25, kLanguages[i].label);
        language[i]->type(FL_RADIO_BUTTON);
        language[i]->callback(set_lang_cb, this);
        if (!kLanguages[i].active)
            language[i]->deactivate();
    }
    group->end();
    set_language = new Fl_Button(10, 360, 200, 25, "Set");
    set_language->callback(set_lang_cb, this);
    end();
    // shown_language_ starts at -1, so this first refresh ticks the row of any other language the
    // host reports.
    refresh();
}

int SimScreenshotWindow::tickedLanguage() const {
    for (int i = 0; i < kLanguageButtons; i++)
        if (language[i]->value())
            return kLanguages[i].language;
    return -1;
}

void SimScreenshotWindow::refresh() {
    SimShowHostState(autoshot, sim_shot_settings.auto_shot);
    SimShowHostState(choice_bw_shot, sim_shot_settings.printable);
    // Only a new language moves the buttons, so a choice not yet set stays.
    int selected = sim_selected_language();
    if (selected != shown_language_) {
        shown_language_ = selected;
        // Rows that cannot be picked by hand are still ticked when the host reports their
        // language. A language with no row ticks nothing, but it is still remembered, so the
        // buttons stay as they are until it changes.
        for (int i = 0; i < kLanguageButtons; i++)
            if (kLanguages[i].language == selected)
                language[i]->setonly();
    }
}
