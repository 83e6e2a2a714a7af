// Paints the display controller's picture: black dots on the backlight
// colour, darkened by the contrast, scaled to the widget.
#pragma once

#include "Sim_ST7565.h"

#include <FL/Fl_Widget.H>

#include <vector>

class Fl_DotMatrixDisplay : public Fl_Widget, public ST7565_Observer {
public:
    Fl_DotMatrixDisplay(int x, int y, int w, int h, const char* label = nullptr);
    ~Fl_DotMatrixDisplay() override;

    // Observes `dmc` from now on (null: none).
    void set_dot_matrix_controller(Sim_ST7565* dmc);
    // The panel background the widget paints and shares with the screenshots.
    void set_background(DmdBackground* background);
    // The firmware's backlight colour number.
    void set_bg_color(int bl_color);
    DmdRgb bg_rgb() const { return background_->rgb(); }

    void controller_properties_changed() override;
    void draw() override;

private:
    void render();

    Sim_ST7565* dmc_ = nullptr;
    DmdBackground own_background_;
    DmdBackground* background_ = &own_background_;
    std::vector<unsigned char> image_;
    std::vector<unsigned> dot_x_; // dot column of each image column
    bool image_valid_ = false;
    int image_w_ = 0, image_h_ = 0;
    DmdRgb image_bg_{0, 0, 0};
};
