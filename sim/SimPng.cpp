/*
 * Encodes a packed 8-bit RGB buffer as a PNG into a byte vector. sim_encode_png builds one row
 * pointer per picture row, and Encode drives libpng with a write callback that appends each chunk
 * to the vector. On any nonzero result the vector is emptied, so a caller only ever gets a
 * complete stream.
 */
#include "SimPng.h"

#include <png.h>

namespace {

void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// Kept free of objects with destructors: an encoder error longjmps out of libpng.
int Encode(png_bytep* rows, unsigned width, unsigned height, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return -2;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -3;
    }
    // setjmp returns nonzero when libpng reports an error by longjmp; the write struct is freed
    // there and -4 is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -4;
    }
    png_set_write_fn(png, out, Append, NoFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

} // namespace

int sim_encode_png(const uint8_t* rgb, unsigned width, unsigned height, std::vector<uint8_t>& out) {
    std::vector<png_bytep> rows(height);
    for (unsigned y = 0; y < height; y++)
        rows[y] = const_cast<png_bytep>(rgb + (size_t)y * width * 3);
    out.clear();
    int rc = Encode(rows.data(), width, height, &out);
    // A failed encode may already have appended part of a stream, so clearing keeps partial PNG
    // data from the caller.
    if (rc != 0)
        out.clear();
    return rc;
}
