#include "SimWindowShot.h"

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Window.H>

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Kept free of objects with destructors: a writer error longjmps out of libpng.
bool WritePng(FILE* f, int w, int h, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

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
        Fl_Display_Device::display_device()->set_current();
    }
    if (!image || image->d() < 3 || !image->data() || !image->data()[0]) {
        error = "cannot draw the window";
        return false;
    }
    const int width = image->w(), height = image->h(), depth = image->d();
    const int line = image->ld() ? image->ld() : width * depth;
    // Down to plain RGB rows.
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(image->data()[0]);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++)
                rgb[((size_t)y * width + x) * 3 + c] = src[(size_t)y * line + x * depth + c];
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; y++)
        rows[y] = &rgb[(size_t)y * width * 3];

    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    if (!WritePng(f.get(), width, height, rows.data())) {
        error = "cannot write " + path;
        return false;
    }
    if (std::fclose(f.release()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
