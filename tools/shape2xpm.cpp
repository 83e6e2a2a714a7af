// shape2xpm: paints a picture described as filled shapes and writes it as an
// XPM array in a C++ source file. Edges are smoothed by 4 x 4 supersampling.
//
//   shape2xpm INPUT OUTPUT SYMBOL
//
// Input, one statement per line ("# " starts a comment; colours are names
// given by `colour` or #rrggbb):
//   size W H
//   colour NAME #rrggbb
//   fill C
//   rect C X0 Y0 X1 Y1 RADIUS [C2]   rounded rectangle, C2: vertical gradient
//   ellipse C CX CY RX RY
//   ring C CX CY R WIDTH
//   line C X0 Y0 X1 Y1 WIDTH         round caps
//   poly C X Y X Y X Y ...           even-odd fill
#include "AtomicFile.h"
#include "RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Channels are on a 0 to 255 scale. Blending can leave fractions, which Xpm rounds.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

// Pixels are stored row-major at index y * w + x. A w of 0 means no size statement has been read
// yet.
struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgb> px;
};

// Inside test for a shape, its bounding box, and the colour at a row (for gradients).
struct Shape {
    // Takes a point in canvas units; a pixel spans from x to x + 1.
    std::function<bool(double, double)> inside;
    // Limits which pixels Paint tests; Paint rounds it outward and clips it to the canvas.
    double x0, y0, x1, y1;
    // Called with a row's centre y.
    std::function<Rgb(double)> colour;
};

[[noreturn]] void Fail(int line, const std::string& msg) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + msg);
}

// Each pixel in the clipped box is sampled at 16 sub-pixel centres, and the coverage a = hits / 16
// blends the shape's colour over what is there. For example, 8 hits give a = 0.5, and red 255 over
// black gives 127.5. Pixels with no hits are left untouched. A box entirely off the canvas paints
// nothing.
void Paint(Canvas& c, const Shape& s) {
    const int n = 4;
    int xa = std::max(0, (int)std::floor(s.x0)), xb = std::min(c.w - 1, (int)std::ceil(s.x1));
    int ya = std::max(0, (int)std::floor(s.y0)), yb = std::min(c.h - 1, (int)std::ceil(s.y1));
    for (int y = ya; y <= yb; y++) {
        // Evaluated once per row, so a gradient changes per pixel row, not per sample.
        Rgb col = s.colour(y + 0.5);
        for (int x = xa; x <= xb; x++) {
            int hits = 0;
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++)
                    hits += s.inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
            if (!hits)
                continue;
            double a = hits / double(n * n);
            Rgb& p = c.px[(size_t)y * c.w + x];
            p.r += (col.r - p.r) * a;
            p.g += (col.g - p.g) * a;
            p.b += (col.b - p.b) * a;
        }
    }
}

// t is the point's projection onto the segment, clamped to 0...1. Points beyond either end
// therefore measure to the nearer endpoint, which gives the round caps. A zero-length segment
// measures to its single point.
double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

class Reader {
public:
    Canvas run(std::istream& in) {
        std::string text;
        int line = 0;
        while (std::getline(in, text)) {
            line++;
            // "# " starts a comment; "#rrggbb" is a colour.
            size_t hash = text.find("# ");
            if (hash != std::string::npos)
                text.erase(hash);
            // A line ending in a lone '#' loses it, so "fill red #" still parses as "fill red".
            if (!text.empty() && text.back() == '#')
                text.pop_back();
            std::istringstream words(text);
            std::vector<std::string> w;
            for (std::string s; words >> s;)
                w.push_back(s);
            if (!w.empty())
                statement(w, line);
        }
        if (canvas_.w == 0)
            Fail(line, "no size given");
        return canvas_;
    }

private:
    // A 7-character "#rrggbb" whose six characters all parse as hex is decoded directly; "#FF8000"
    // gives 255, 128, 0. Any other word must have been named by an earlier colour statement.
    Rgb colour(const std::string& word, int line) {
        if (word.size() == 7 && word[0] == '#') {
            char* end = nullptr;
            unsigned long v = std::strtoul(word.c_str() + 1, &end, 16);
            if (*end == '\0')
                return {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)};
        }
        auto it = names_.find(word);
        if (it == names_.end())
            Fail(line, "unknown colour " + word);
        return it->second;
    }

    // Reads consecutive numeric words starting at from and stops at the first non-number. "rect a
    // 0 0 10 10 2 b" gives 5 numbers and leaves "b" for the caller. It fails only when the very
    // first word is not a number.
    std::vector<double> numbers(const std::vector<std::string>& w, size_t from, int line) {
        std::vector<double> v;
        for (size_t i = from; i < w.size(); i++) {
            char* end = nullptr;
            double d = std::strtod(w[i].c_str(), &end);
            if (*end != '\0')
                break;
            v.push_back(d);
        }
        if (v.empty() && from < w.size())
            Fail(line, "number expected: " + w[from]);
        return v;
    }

    void statement(const std::vector<std::string>& w, int line) {
        const std::string& op = w[0];
        // A later size statement starts a fresh black canvas and discards what was painted.
        if (op == "size") {
            auto n = numbers(w, 1, line);
            if (n.size() != 2 || n[0] < 1 || n[1] < 1)
                Fail(line, "size W H");
            canvas_.w = (int)n[0];
            canvas_.h = (int)n[1];
            canvas_.px.assign((size_t)canvas_.w * canvas_.h, Rgb{});
            return;
        }
        if (op == "colour") {
            if (w.size() != 3 || w[2][0] != '#')
                Fail(line, "colour NAME #rrggbb");
            names_[w[1]] = colour(w[2], line);
            return;
        }
        if (canvas_.w == 0)
            Fail(line, "size must come first");
        if (w.size() < 2)
            Fail(line, "colour missing");
        Rgb c = colour(w[1], line);
        auto n = numbers(w, 2, line);
        auto flat = [c](double) { return c; };
        Shape s;
        // "fill" followed by numbers falls through to the bad-statement error.
        if (op == "fill" && n.empty()) {
            for (Rgb& p : canvas_.px)
                p = c;
            return;
        } else if (op == "rect" && (n.size() == 5)) {
            double x0 = n[0], y0 = n[1], x1 = n[2], y1 = n[3], r = n[4];
            // The point must lie in the box and within r of the box shrunk by r on each side,
            // which rounds the corners. With x0 = 0, x1 = 10 and r = 2, the point (0.5, 0.5)
            // clamps to (2, 2), at distance 2.12, so it lies outside. An r of 0 gives a plain
            // rectangle.
            s.inside = [=](double x, double y) {
                double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
                return x >= x0 && x <= x1 && y >= y0 && y <= y1 && std::hypot(x - cx, y - cy) <= r;
            };
            s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
            s.colour = flat;
            // Eight words means five numbers plus C2. t runs from 0 at y0 to 1 at y1.
            if (w.size() == 8) {
                Rgb c2 = colour(w[7], line);
                s.colour = [=](double y) {
                    double t = std::clamp((y - y0) / (y1 - y0), 0.0, 1.0);
                    return Rgb{c.r + (c2.r - c.r) * t, c.g + (c2.g - c.g) * t,
                               c.b + (c2.b - c.b) * t};
                };
            } else if (w.size() != 7) {
                Fail(line, "rect C X0 Y0 X1 Y1 RADIUS [C2]");
            }
        } else if (op == "ellipse" && n.size() == 4) {
            double cx = n[0], cy = n[1], rx = n[2], ry = n[3];
            s.inside = [=](double x, double y) {
                double u = (x - cx) / rx, v = (y - cy) / ry;
                return u * u + v * v <= 1;
            };
            s.x0 = cx - rx, s.y0 = cy - ry, s.x1 = cx + rx, s.y1 = cy + ry;
            s.colour = flat;
        } else if (op == "ring" && n.size() == 4) {
            double cx = n[0], cy = n[1], r = n[2], hw = n[3] / 2;
            // A band WIDTH wide centred on the circle of radius R.
            s.inside = [=](double x, double y) {
                return std::fabs(std::hypot(x - cx, y - cy) - r) <= hw;
            };
            s.x0 = cx - r - hw, s.y0 = cy - r - hw, s.x1 = cx + r + hw, s.y1 = cy + r + hw;
            s.colour = flat;
        } else if (op == "line" && n.size() == 5) {
            double x0 = n[0], y0 = n[1], x1 = n[2], y1 = n[3], hw = n[4] / 2;
            s.inside = [=](double x, double y) {
                return SegmentDistance(x, y, x0, y0, x1, y1) <= hw;
            };
            s.x0 = std::min(x0, x1) - hw, s.x1 = std::max(x0, x1) + hw;
            s.y0 = std::min(y0, y1) - hw, s.y1 = std::max(y0, y1) + hw;
            s.colour = flat;
        } else if (op == "poly" && n.size() >= 6 && n.size() % 2 == 0) {
            std::vector<double> p = n;
            // Even-odd crossing test: each edge that crosses the horizontal ray to the right of
            // the point toggles in. The (yi > y) != (yj > y) test skips horizontal edges, so the
            // division never divides by zero.
            s.inside = [p](double x, double y) {
                bool in = false;
                size_t m = p.size() / 2;
                for (size_t i = 0, j = m - 1; i < m; j = i++) {
                    double xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
                    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                        in = !in;
                }
                return in;
            };
            s.x0 = s.x1 = p[0], s.y0 = s.y1 = p[1];
            for (size_t i = 0; i < p.size(); i += 2) {
                s.x0 = std::min(s.x0, p[i]), s.x1 = std::max(s.x1, p[i]);
                s.y0 = std::min(s.y0, p[i + 1]), s.y1 = std::max(s.y1, p[i + 1]);
            }
            s.colour = flat;
        } else {
            Fail(line, "bad statement: " + op + " with " + std::to_string(n.size()) + " numbers");
        }
        // Rejects words after the numbers; only rect may carry its C2 as an eighth word.
        if (n.size() + 2 != w.size() && !(op == "rect" && w.size() == 8))
            Fail(line, "unexpected word: " + w[n.size() + 2]);
        Paint(canvas_, s);
    }

    Canvas canvas_;
    std::map<std::string, Rgb> names_;
};

// Two characters per pixel from the XPM-safe printable range.
std::string Code(size_t i) {
    static const std::string chars = [] {
        std::string s;
        for (char ch = '#'; ch <= '~'; ch++)
            if (ch != '\\')
                s += ch;
        return s;
    }();
    if (i >= chars.size() * chars.size())
        throw std::runtime_error("too many colours");
    return std::string(1, chars[i / chars.size()]) + chars[i % chars.size()];
}

// Each pixel is quantised to a 24-bit value. Codes are then handed out in ascending colour order,
// because the map is sorted, so the same picture always gives the same text. The header's final 2
// is the number of characters per pixel.
std::string Xpm(const Canvas& c, const std::string& symbol, const std::string& source) {
    std::map<unsigned, size_t> palette;
    std::vector<unsigned> pixels(c.px.size());
    for (size_t i = 0; i < c.px.size(); i++) {
        const Rgb& p = c.px[i];
        auto q = [](double v) { return (unsigned)std::lround(std::clamp(v, 0.0, 255.0)); };
        unsigned v = q(p.r) << 16 | q(p.g) << 8 | q(p.b);
        pixels[i] = v;
        palette.emplace(v, 0);
    }
    size_t next = 0;
    for (auto& kv : palette)
        kv.second = next++;

    std::ostringstream out;
    out << "// Generated by shape2xpm from " << source << "; edit that file instead.\n"
        << "extern const char* const " << symbol << "[];\n"
        << "const char* const " << symbol << "[] = {\n"
        << "\"" << c.w << " " << c.h << " " << palette.size() << " 2\",\n";
    char hex[8];
    for (const auto& kv : palette) {
        std::snprintf(hex, sizeof hex, "%06X", kv.first);
        out << "\"" << Code(kv.second) << " c #" << hex << "\",\n";
    }
    for (int y = 0; y < c.h; y++) {
        out << "\"";
        for (int x = 0; x < c.w; x++)
            out << Code(palette[pixels[(size_t)y * c.w + x]]);
        out << "\",\n";
    }
    out << "};\n";
    return out.str();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: shape2xpm INPUT OUTPUT SYMBOL\n";
        return 2;
    }
    std::string source_text, reason;
    // The input may be at most 16 MiB.
    if (orn::readRegularFile(argv[1], 16u << 20, source_text, reason) != orn::ReadResult::Ok) {
        std::cerr << "shape2xpm: cannot read " << argv[1] << ": " << reason << "\n";
        return 1;
    }
    std::istringstream in(source_text);
    std::string text;
    try {
        Reader reader;
        Canvas c = reader.run(in);
        std::string source = argv[1];
        // When there is no '/', npos + 1 wraps to 0 and the whole name is kept.
        source = source.substr(source.find_last_of('/') + 1);
        text = Xpm(c, argv[3], source);
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    // Whole or not at all: a failed build step must not leave half a source.
    if (!orn::writeFileAtomically(argv[2], text.data(), text.size(), reason)) {
        std::cerr << "shape2xpm: " << orn::cannotWrite(argv[2], reason) << "\n";
        return 1;
    }
    return 0;
}
