/*
 * Compares the simulated display with a PNG reference dot by dot. sim_shot_dots takes one byte per
 * dot from the controller, sim_shot_read_dots decodes a screenshot back into that form, and
 * sim_expect_shot counts the dots that differ. Pictures are written at two pixels per dot. With
 * update, the current screen becomes the reference; on a mismatch, an actual picture and a diff
 * picture are written beside the reference under names from sim_shot_sibling.
 */
#include "SimShotCompare.h"

#include "RegularFile.h"

#include <png.h>

#include <algorithm>
#include <cstring>

std::vector<uint8_t> sim_shot_dots(const Sim_ST7565& dmc) {
    std::vector<uint8_t> dots((size_t)dmc.Width() * dmc.Height());
    for (unsigned y = 0; y < dmc.Height(); y++)
        for (unsigned x = 0; x < dmc.Width(); x++)
            dots[(size_t)y * dmc.Width() + x] = dmc.MatrixPixel(x, y) ? 1 : 0;
    return dots;
}

bool sim_shot_read_dots(const std::string& path, unsigned width, unsigned height,
                        std::vector<uint8_t>& dots, std::string& error) {
    // A reference is a regular file like every other input: a pipe would
    // hold the run. A display picture is a few kilobytes.
    const std::size_t kMaxPicture = 4u << 20;
    std::string data;
    std::string reason;
    if (orn::readRegularFile(path, kMaxPicture, data, reason) != orn::ReadResult::Ok) {
        error = "Cannot read " + path + ": " + reason;
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
        error = "Cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    const unsigned w = image.width, h = image.height;
    unsigned border = 0; // in dots
    // The picture size decides the layout: a 128x64 display gives 256x128 unframed, or 264x136
    // framed, where the two-dot border is four pixels wide.
    if (w == 2 * width && h == 2 * height) {
        border = 0;
    } else if (w == 2 * (width + 4) && h == 2 * (height + 4)) {
        border = 2;
    } else {
        error = path + " is " + std::to_string(w) + "x" + std::to_string(h) +
                " pixels, not a screenshot of the display (" + std::to_string(2 * width) + "x" +
                std::to_string(2 * height) + ", framed " + std::to_string(2 * (width + 4)) + "x" +
                std::to_string(2 * (height + 4)) + ")";
        png_image_free(&image);
        return false;
    }
    // The format is set only after the size check, so libpng converts whatever colour type the
    // file has into three bytes per pixel before sampling.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = "Cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    dots.assign((size_t)width * height, 0);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            // Samples the top-left pixel of each 2x2 block, shifted by the border: in a framed
            // picture, dot (0,0) reads pixel (4,4).
            const uint8_t* p = &rgb[((size_t)(2 * (y + border)) * w + 2 * (x + border)) * 3];
            // Set dots are black; every backlight colour has a bright channel.
            dots[(size_t)y * width + x] = std::max({p[0], p[1], p[2]}) < 64 ? 1 : 0;
        }
    }
    return true;
}

int sim_shot_write(const std::string& path, unsigned width, unsigned height,
                   const std::vector<uint8_t>& dots, const std::vector<uint8_t>* reference) {
    const unsigned w = 2 * width, h = 2 * height;
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    for (unsigned y = 0; y < height; y++) {
        for (unsigned x = 0; x < width; x++) {
            size_t i = (size_t)y * width + x;
            uint8_t c[3] = {255, 255, 255};
            if (dots[i])
                c[0] = c[1] = c[2] = 0;
            // A mismatch overrides black or white: red (255,0,0) where only the screen has the
            // dot, blue (0,0,255) where only the reference has it.
            if (reference && dots[i] != (*reference)[i]) {
                c[0] = dots[i] ? 255 : 0;
                c[1] = 0;
                c[2] = dots[i] ? 0 : 255;
            }
            // Each dot fills a 2x2 block, which matches what sim_shot_read_dots samples.
            for (unsigned sy = 0; sy < 2; sy++)
                for (unsigned sx = 0; sx < 2; sx++)
                    std::memcpy(&rgb[((size_t)(2 * y + sy) * w + 2 * x + sx) * 3], c, 3);
        }
    }
    return SaveRgbPNG(path.c_str(), w, h, rgb);
}

std::string sim_shot_sibling(const std::string& path, const std::string& kind) {
    std::string base = path;
    // Only a trailing .png in any case is removed: shot.PNG gives shot.actual.png, while shot.bmp
    // gives shot.bmp.actual.png.
    if (base.size() > 4) {
        std::string ext = base.substr(base.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".png")
            base.resize(base.size() - 4);
    }
    return base + "." + kind + ".png";
}

SimShotCheck sim_expect_shot(const Sim_ST7565& dmc, const std::string& path, bool update) {
    SimShotCheck r;
    const unsigned w = dmc.Width(), h = dmc.Height();
    std::vector<uint8_t> actual = sim_shot_dots(dmc);
    if (update) {
        // Update writes without comparing; a negative result from the writer counts as a failure,
        // and the outcome stays kError.
        int rc = sim_shot_write(path, w, h, actual);
        if (rc < 0) {
            r.message = "Cannot write " + path + " (error code " + std::to_string(rc) + ")";
            return r;
        }
        r.outcome = SimShotCheck::kWritten;
        r.message = "Reference written: " + path;
        return r;
    }
    std::vector<uint8_t> reference;
    // A missing or wrongly sized reference leaves the outcome at kError, with the reader's
    // message.
    if (!sim_shot_read_dots(path, w, h, reference, r.message)) {
        r.message += " (--update-shots writes the reference)";
        return r;
    }
    // Both vectors hold width x height bytes, since the reader assigns that size.
    for (size_t i = 0; i < actual.size(); i++)
        if (actual[i] != reference[i])
            r.differing++;
    if (r.differing == 0) {
        r.outcome = SimShotCheck::kMatch;
        return r;
    }
    r.outcome = SimShotCheck::kDiffers;
    const std::string actual_path = sim_shot_sibling(path, "actual");
    const std::string diff_path = sim_shot_sibling(path, "diff");
    r.message = "Screen differs from " + path + " in " + std::to_string(r.differing) + " dots";
    // By short-circuit, the diff picture is written only when the actual picture was written.
    if (sim_shot_write(actual_path, w, h, actual) < 0 ||
        sim_shot_write(diff_path, w, h, actual, &reference) < 0)
        r.message += "; cannot write " + actual_path + " or " + diff_path;
    else
        r.message += "; see " + actual_path + " and " + diff_path;
    return r;
}
