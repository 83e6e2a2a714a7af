// glyphs2c: compiles the display pictures (fonts, icons, start logo), drawn as
// text, into the C++ tables of the firmware's display driver.
//
//   glyphs2c OUTPUT INPUT...
//
// Input: ';' starts a comment line; '#' is a set dot, '.' a clear one. Every
// table of eight rows per page becomes column bytes, bit 0 the top row.
//   fixed NAME count N first CODE height H slots S
//       N glyphs, each stored as its width and then S column bytes per page
//   dynamic NAME count N first CODE height H
//       N glyphs of any width; arrays NAME_char0.. and a table of (width, rows)
//   glyph CODE [LABEL]
//       followed by H rows of equal length (a dynamic glyph may have none:
//       width 0); CODE is decimal or 0x.., counted from the table's first code
//   picture NAME width W height H
//       followed by H rows of W dots
#include "AtomicFile.h"
#include "RegularFile.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Glyph {
    bool defined = false;
    int line = 0;
    std::string label;
    std::vector<std::string> rows;
};

struct Table {
    enum Kind { Fixed, Dynamic, Picture } kind = Fixed;
    std::string name;
    int count = 0;
    int first = 0;
    int height = 0;
    int slots = 0;
    int width = 0; // pictures
    int line = 0;
    std::vector<Glyph> glyphs;
    std::vector<std::string> picture;
};

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& msg) {
    throw Error(file + ":" + std::to_string(line) + ": " + msg);
}

bool IsRow(const std::string& s) {
    return !s.empty() && s.find_first_not_of(".#") == std::string::npos;
}

int ParseNumber(const std::string& file, int line, const std::string& s) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (s.empty() || *end != 0 || v < 0 || v > 0xFFFF)
        Fail(file, line, "bad number '" + s + "'");
    return (int)v;
}

// Reads "key value" pairs after the table name.
int Option(const std::string& file, int line, std::istringstream& in, const char* key) {
    std::string k, v;
    if (!(in >> k >> v) || k != key)
        Fail(file, line, std::string("expected '") + key + " VALUE'");
    return ParseNumber(file, line, v);
}

void Finish(const std::string& file, const Table& t) {
    if (t.kind == Table::Picture) {
        if ((int)t.picture.size() != t.height)
            Fail(file, t.line,
                 t.name + ": " + std::to_string(t.picture.size()) + " rows instead of " +
                     std::to_string(t.height));
        return;
    }
    for (size_t i = 0; i < t.glyphs.size(); i++)
        if (!t.glyphs[i].defined)
            Fail(file, t.line, t.name + ": glyph " + std::to_string(t.first + (int)i) + " missing");
}

void CheckGlyph(const std::string& file, const Table& t, const Glyph& g) {
    if (g.rows.empty()) {
        if (t.kind != Table::Dynamic)
            Fail(file, g.line, "only a dynamic font may have a glyph of width 0");
        return;
    }
    if ((int)g.rows.size() != t.height)
        Fail(file, g.line,
             "glyph has " + std::to_string(g.rows.size()) + " rows instead of " +
                 std::to_string(t.height));
    size_t w = g.rows[0].size();
    for (const std::string& r : g.rows)
        if (r.size() != w)
            Fail(file, g.line, "rows of different length");
    if (t.kind == Table::Fixed && (int)w > t.slots)
        Fail(file, g.line, "glyph wider than " + std::to_string(t.slots) + " columns");
    if (w > 255)
        Fail(file, g.line, "glyph wider than 255 columns");
}

// Picture sources are small; anything larger is not one.
constexpr std::size_t kMaxInput = 16u << 20;

std::vector<Table> Read(const std::string& file) {
    std::string text, reason;
    if (orn::readRegularFile(file, kMaxInput, text, reason) != orn::ReadResult::Ok)
        throw Error("cannot read " + file + ": " + reason);
    std::istringstream in(text);
    std::vector<Table> tables;
    Glyph* glyph = nullptr;
    std::string s;
    int line = 0;
    auto close_glyph = [&] {
        if (glyph)
            CheckGlyph(file, tables.back(), *glyph);
        glyph = nullptr;
    };
    while (std::getline(in, s)) {
        line++;
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        if (s.empty() || s[0] == ';')
            continue;
        if (IsRow(s)) {
            if (glyph)
                glyph->rows.push_back(s);
            else if (!tables.empty() && tables.back().kind == Table::Picture)
                tables.back().picture.push_back(s);
            else
                Fail(file, line, "row outside a glyph or picture");
            continue;
        }
        close_glyph();
        std::istringstream words(s);
        std::string word;
        words >> word;
        if (word == "fixed" || word == "dynamic" || word == "picture") {
            if (!tables.empty())
                Finish(file, tables.back());
            Table t;
            t.line = line;
            if (!(words >> t.name))
                Fail(file, line, "table name missing");
            if (word == "picture") {
                t.kind = Table::Picture;
                t.width = Option(file, line, words, "width");
                t.height = Option(file, line, words, "height");
            } else {
                t.kind = word == "fixed" ? Table::Fixed : Table::Dynamic;
                t.count = Option(file, line, words, "count");
                t.first = Option(file, line, words, "first");
                t.height = Option(file, line, words, "height");
                if (t.kind == Table::Fixed)
                    t.slots = Option(file, line, words, "slots");
                t.glyphs.resize((size_t)t.count);
            }
            if (t.height == 0 || t.height % 8 != 0)
                Fail(file, line, "height must be a multiple of 8");
            tables.push_back(t);
        } else if (word == "glyph") {
            if (tables.empty() || tables.back().kind == Table::Picture)
                Fail(file, line, "glyph outside a font");
            Table& t = tables.back();
            std::string code;
            words >> code;
            int index = ParseNumber(file, line, code) - t.first;
            if (index < 0 || index >= t.count)
                Fail(file, line, "code " + code + " outside the table");
            glyph = &t.glyphs[(size_t)index];
            if (glyph->defined)
                Fail(file, line, "code " + code + " drawn twice");
            glyph->defined = true;
            glyph->line = line;
            std::getline(words >> std::ws, glyph->label);
        } else {
            Fail(file, line, "unknown statement '" + word + "'");
        }
    }
    close_glyph();
    if (!tables.empty())
        Finish(file, tables.back());
    return tables;
}

// Column bytes of one page of a drawing, bit 0 the top row.
std::vector<int> PageBytes(const std::vector<std::string>& rows, int page, size_t width) {
    std::vector<int> bytes(width, 0);
    for (int k = 0; k < 8; k++) {
        const std::string& r = rows[(size_t)(page * 8 + k)];
        for (size_t x = 0; x < width; x++)
            if (r[x] == '#')
                bytes[x] |= 1 << k;
    }
    return bytes;
}

void Bytes(std::ostream& out, const std::vector<int>& bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        if (i % 12 == 0)
            out << "\n   ";
        char buf[8];
        std::snprintf(buf, sizeof buf, " 0x%02X,", bytes[i]);
        out << buf;
    }
}

void Write(std::ostream& out, const Table& t) {
    const int pages = t.height / 8;
    if (t.kind == Table::Picture) {
        out << "const u8 " << t.name << "[" << pages << "][" << t.width << "] = {";
        for (int p = 0; p < pages; p++) {
            out << "\n    {";
            Bytes(out, PageBytes(t.picture, p, (size_t)t.width));
            out << "\n    },";
        }
        out << "\n};\n\n";
        return;
    }
    if (t.kind == Table::Fixed) {
        out << "const u8 " << t.name << "[" << t.count << "][" << 1 + pages * t.slots << "] = {";
        for (const Glyph& g : t.glyphs) {
            size_t w = g.rows[0].size();
            std::vector<int> bytes{(int)w};
            for (int p = 0; p < pages; p++) {
                std::vector<int> b = PageBytes(g.rows, p, w);
                b.resize((size_t)t.slots, 0);
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
            out << "\n    {";
            for (size_t i = 0; i < bytes.size(); i++) {
                char buf[8];
                std::snprintf(buf, sizeof buf, i ? ", 0x%02X" : "%d", bytes[i]);
                out << buf;
            }
            out << "}, // " << g.label;
        }
        out << "\n};\n\n";
        return;
    }
    for (size_t i = 0; i < t.glyphs.size(); i++) {
        const Glyph& g = t.glyphs[i];
        size_t w = g.rows.empty() ? 0 : g.rows[0].size();
        std::vector<int> bytes;
        for (int p = 0; w && p < pages; p++) {
            std::vector<int> b = PageBytes(g.rows, p, w);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        if (bytes.empty())
            bytes.push_back(0); // width 0: a valid pointer all the same
        out << "// " << g.label << "\n";
        out << "static const u8 " << t.name << "_char" << i << "[" << bytes.size() << "] = {";
        Bytes(out, bytes);
        out << "\n};\n";
    }
    out << "\nconst DynamicGlyph " << t.name << "[" << t.count << "] = {\n";
    for (size_t i = 0; i < t.glyphs.size(); i++) {
        size_t w = t.glyphs[i].rows.empty() ? 0 : t.glyphs[i].rows[0].size();
        out << "    {" << w << ", " << t.name << "_char" << i << "},\n";
    }
    out << "};\n\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "Usage: glyphs2c OUTPUT INPUT...\n";
        return 2;
    }
    try {
        std::ostringstream out;
        out << "// Generated by glyphs2c from the pictures in data/display. Do not edit.\n"
               "#include \"dsp_fonts.h\"\n\n";
        for (int i = 2; i < argc; i++)
            for (const Table& t : Read(argv[i]))
                Write(out, t);
        const std::string text = out.str();
        std::string reason;
        if (!orn::writeFileAtomically(argv[1], text.data(), text.size(), reason))
            throw Error(orn::cannotWrite(argv[1], reason));
    } catch (const Error& e) {
        std::cerr << "glyphs2c: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
