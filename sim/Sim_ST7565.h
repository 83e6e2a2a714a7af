// Model of the ST7565 dot-matrix LCD controller: instruction decoding, the
// one-bit picture the panel shows, and the files written from that picture.
// Knows nothing of any toolkit; a view registers as observer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A device on the serial peripheral bus.
class Sim_SpiSlave {
public:
    virtual ~Sim_SpiSlave() = default;
    virtual void select() { active_ = 1; }
    virtual void deselect() { active_ = 0; }
    virtual void data(unsigned char) {}
    virtual bool is_active() { return active_ != 0; }

private:
    uint8_t active_ = 0;
};

class ST7565_Observer {
public:
    virtual ~ST7565_Observer() = default;
    // The picture or a display property changed.
    virtual void controller_properties_changed() = 0;
};

class Sim_ST7565 : public Sim_SpiSlave {
public:
    Sim_ST7565(int width, int height);

    void DisplaySize(int w, int h);
    void SetObserver(ST7565_Observer* o) { observer_ = o; }
    void MirrorHorizontalDirection(bool on) { mirror_horizontal_ = on; }
    void MirrorVerticalDirection(bool on) { mirror_vertical_ = on; }

    void A0(unsigned char level) { a0_ = level; }
    void Instruction(unsigned char b);
    void DisplayData(unsigned char b);
    unsigned char Read();
    void Write(unsigned char b);
    void data(unsigned char b) override { Write(b); }
    void Redraw();

    const uint8_t* GetMatrix() const { return matrix_.data(); }
    void SetPixel(unsigned x, unsigned y, bool on, bool reversal);
    bool GetPixel(unsigned x, unsigned y, bool reversal) const;
    void SetWord(unsigned x, unsigned page, unsigned char byte);

    unsigned Width() const { return width_; }
    unsigned Height() const { return height_; }
    unsigned BytesPerRow() const { return bytes_per_row_; }
    // Pixel of the picture as stored (no reversal, no start line).
    bool MatrixPixel(unsigned x, unsigned y) const;

    uint8_t Contrast() const { return contrast_; }
    unsigned StartLine() const { return start_line_; }
    uint8_t DisplayOn() const { return display_on_; }
    uint8_t ReverseDisplay() const { return reverse_display_; }
    uint8_t AllPointsOn() const { return all_points_on_; }
    uint8_t ReadModifyWrite() const { return read_modify_write_; }
    uint8_t SegmentReverse() const { return segment_reverse_; }
    uint8_t CommonReverse() const { return common_reverse_; }
    uint8_t Page() const { return page_; }
    uint8_t Column() const { return column_; }

private:
    // Where pixel (x, y) lives; false when it lies outside the picture.
    bool GetOffsetAndMask(unsigned x, unsigned y, bool reversal, unsigned* offset,
                          uint8_t* mask) const;
    void Notify();

    std::vector<uint8_t> matrix_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    unsigned bytes_per_row_ = 0;
    ST7565_Observer* observer_ = nullptr;
    uint8_t contrast_pending_ = 0;
    uint8_t skip_pending_ = 0;
    uint8_t reverse_display_ = 0;
    uint8_t all_points_on_ = 0;
    uint8_t display_on_ = 0;
    uint8_t read_modify_write_ = 0;
    uint8_t mirror_horizontal_ = 0;
    uint8_t mirror_vertical_ = 0;
    uint8_t saved_column_ = 0;
    uint8_t page_ = 0;
    uint8_t column_ = 0;
    uint8_t contrast_ = 0;
    uint8_t segment_reverse_ = 0;
    uint8_t common_reverse_ = 0;
    unsigned start_line_ = 0;
    int a0_ = 0;
};

struct DmdRgb {
    uint8_t r, g, b;
    bool operator==(const DmdRgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const DmdRgb& o) const { return !(*this == o); }
};

// Background colour of the display panel, set from the firmware's backlight
// colour number. The widget paints it; unframed screenshots use it.
class DmdBackground {
public:
    // False when nothing changed (the same value again). An unknown value keeps
    // the colour but still asks for a redraw.
    bool set(int bl_color);
    int value() const { return value_; }
    DmdRgb rgb() const { return rgb_; }

private:
    int value_ = 0;
    DmdRgb rgb_{150, 150, 150};
};

// The background as the panel shows it at a given contrast: high contrast
// darkens it.
DmdRgb DmdDarken(DmdRgb c, int contrast);

// One line per row, '#' for a set dot.
std::string DumpASCIIText(const Sim_ST7565* dmc);
void DumpASCII(const Sim_ST7565* dmc);

// Both write 2 x 2 image pixels per dot, optionally framed, whole or not at
// all. PNG: 0 success, -1 file refused or not written, -2/-3 encoder set-up
// failed, -4 encoder error. `background` colours clear dots of unframed images
// (null: white). BMP: 0 or -1. The reason of a failure goes to `reason`.
int SavePNG(const Sim_ST7565* dmc, const char* path, bool framed, const DmdBackground* background,
            std::string* reason = nullptr);
int SaveBMP(const Sim_ST7565* dmc, const char* path, bool framed, std::string* reason = nullptr);
// Any 8-bit RGB picture (rows top down, 3 bytes a pixel) as PNG, written whole
// or not at all; results as SavePNG.
int SaveRgbPNG(const char* path, unsigned width, unsigned height, const std::vector<uint8_t>& rgb,
               std::string* reason = nullptr);
