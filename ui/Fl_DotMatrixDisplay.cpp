#include "Fl_DotMatrixDisplay.h"

#include <FL/fl_draw.H>

#include <cstring>

Fl_DotMatrixDisplay::Fl_DotMatrixDisplay(int x, int y, int w, int h, const char* label)
    : Fl_Widget(x, y, w, h, label) {}

Fl_DotMatrixDisplay::~Fl_DotMatrixDisplay() {
    set_dot_matrix_controller(nullptr);
}

void Fl_DotMatrixDisplay::set_dot_matrix_controller(Sim_ST7565* dmc) {
    if (dmc_)
        dmc_->SetObserver(nullptr);
    dmc_ = dmc;
    if (dmc_)
        dmc_->SetObserver(this);
    controller_properties_changed();
}

void Fl_DotMatrixDisplay::set_background(DmdBackground* background) {
    background_ = background ? background : &own_background_;
    controller_properties_changed();
}

void Fl_DotMatrixDisplay::set_bg_color(int bl_color) {
    bool changed = background_->set(bl_color);
    // The screenshots may have brought the shared background up to date first.
    if (changed || DmdDarken(background_->rgb(), dmc_ ? dmc_->Contrast() : 0) != image_bg_)
        controller_properties_changed();
}

void Fl_DotMatrixDisplay::controller_properties_changed() {
    // Only marks the picture stale: a burst of data bytes costs one repaint.
    // While that repaint is pending in a mapped window, the toolkit has our
    // area already and need not merge it again for every byte.
    if (!image_valid_ && (damage() & FL_DAMAGE_ALL) && window() &&
        (window()->damage() & (FL_DAMAGE_CHILD | FL_DAMAGE_ALL)))
        return;
    image_valid_ = false;
    redraw();
}

void Fl_DotMatrixDisplay::render() {
    image_w_ = w();
    image_h_ = h();
    image_bg_ = DmdDarken(background_->rgb(), dmc_ ? dmc_->Contrast() : 0);
    image_.resize((size_t)image_w_ * image_h_ * 3);
    const unsigned dots_w = dmc_ ? dmc_->Width() : 1;
    const unsigned dots_h = dmc_ ? dmc_->Height() : 1;
    // Which dot each image column shows, worked out once per picture.
    dot_x_.resize((size_t)image_w_);
    for (int px = 0; px < image_w_; px++)
        dot_x_[px] = (unsigned)((long)px * dots_w / image_w_);
    const size_t row_bytes = (size_t)image_w_ * 3;
    unsigned char* p = image_.data();
    for (int py = 0; py < image_h_; py++) {
        unsigned dy = (unsigned)((long)py * dots_h / image_h_);
        if (py > 0 && dy == (unsigned)((long)(py - 1) * dots_h / image_h_)) {
            // Scaled up: the same dot row again.
            std::memcpy(p, p - row_bytes, row_bytes);
            p += row_bytes;
            continue;
        }
        const uint8_t* row =
            dmc_ && dy < dmc_->Height() ? dmc_->GetMatrix() + dy * dmc_->BytesPerRow() : nullptr;
        for (int px = 0; px < image_w_; px++, p += 3) {
            unsigned dx = dot_x_[px];
            bool dot = row && dx < dots_w && ((row[dx / 8] >> (dx % 8)) & 1);
            p[0] = dot ? 0 : image_bg_.r;
            p[1] = dot ? 0 : image_bg_.g;
            p[2] = dot ? 0 : image_bg_.b;
        }
    }
    image_valid_ = true;
}

void Fl_DotMatrixDisplay::draw() {
    if (w() <= 0 || h() <= 0)
        return;
    if (!image_valid_ || image_w_ != w() || image_h_ != h())
        render();
    fl_draw_image(image_.data(), x(), y(), image_w_, image_h_, 3, 0);
}
