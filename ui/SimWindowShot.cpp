/*
 * Renders a window into an off-screen image surface, repacks its pixels as tightly packed RGB
 * rows, encodes them as PNG and writes the file atomically. Each failure stops at once with a
 * short reason in `error`.
 */
#include "SimWindowShot.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Window.H>

#include "AtomicFile.h"
#include "SimPng.h"

#include <memory>
#include <vector>

bool SimSaveWindowPng(Fl_Window* w, const std::string& path, std::string& error) {
    if (!w) {
        error = "no such window";
        return false;
    }
    std::unique_ptr<Fl_RGB_Image> image;
    {
        Fl_Image_Surface surface(w->w(), w->h());
        surface.set_current();
        surface.draw(w);
        image.reset(surface.image());
        // Drawing is returned to the screen before the surface is destroyed at the end of the
        // block.
        Fl_Display_Device::display_device()->set_current();
    }
    if (!image || image->d() < 3 || !image->data() || !image->data()[0]) {
        error = "cannot draw the window";
        return false;
    }
    const int width = image->w(), height = image->h(), depth = image->d();
    // A zero ld() means the rows have no padding, so each row is width times depth bytes.
    const int line = image->ld() ? image->ld() : width * depth;
    // Down to plain RGB rows.
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(image->data()[0]);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++)
                rgb[((size_t)y * width + x) * 3 + c] = src[(size_t)y * line + x * depth + c];
    std::vector<uint8_t> png;
    if (sim_encode_png(rgb.data(), (unsigned)width, (unsigned)height, png) != 0) {
        error = "PNG encoder error";
        return false;
    }
    std::string reason;
    if (!orn::writeFileAtomically(path, png.data(), png.size(), reason)) {
        error = orn::cannotWrite(path, reason);
        return false;
    }
    return true;
}
