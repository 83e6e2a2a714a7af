// mkeepimage: builds the device's internal memory image from its readable
// description: the device record, the last configuration, the gas table, the
// texts and the sensor memories (memory description files). Every record gets
// its check bytes and, below 1024, its mirror. The image is written as a raw
// file or as a C++ source that embeds it.

#include "AtomicFile.h"
#include "BinaryWriter.h"
#include "Crc.h"
#include "Exception.h"
#include "IniFile.h"
#include "MdfBase.h"
#include "MdfMemory.h"
#include "NumberParser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kUsage[] = "Usage: mkeepimage DESCRIPTION.ini OUT.bin\n"
                      "       mkeepimage DESCRIPTION.ini OUT.cpp SYMBOL\n";

const int kMirror = 1024;
const int kSensorArea = 2048; // main copy and mirror of a sensor memory

struct Field {
    int offset;
    const char* type;
    const char* key;
};

// Device internal data; offsets not listed are 0.
const Field kIntern[] = {
    {0, "uint8", "version"},
    {1, "uint8", "variant"},
    {2, "uint32", "serial"},
    {6, "uint8", "locale"},
    {8, "uint16", "uref"},
    {10, "uint8", "mux_cal"},
    {11, "uint16", "amp_cal"},
    {13, "uint16", "param13"},
    {15, "uint16", "param15"},
    {17, "uint8", "anti_lazy"},
    {18, "uint16", "alarm_minute"},
    {20, "uint8", "alarm_daily"},
    {21, "uint8", "backlight"},
    {47, "date", "last_bump"},
    {51, "uint16", "bump_result"},
    {53, "uint16", "bump_interval"},
    {55, "uint16", "cal_interval"},
    {57, "date", "operating_time"},
    {63, "uint8", "sensor_bits"},
    {64, "uint8", "options"},
    {65, "uint8", "sensor_enable"},
    {66, "uint8", "autocal_air"},
    {67, "uint8", "autocal_gas"},
    {68, "uint8", "contrast"},
    {69, "uint8", "alarm_display"},
    {75, "date", "next_inspection"},
    {79, "char:16", "text"},
    {96, "uint8", "blip"},
    {97, "uint8", "position_text"},
    {98, "uint8", "name_text"},
    {99, "uint16", "logger_interval"},
    {101, "uint8", "logger_mode"},
    {102, "uint8", "logger_channel:0"},
    {103, "uint8", "logger_channel:1"},
    {104, "uint8", "logger_channel:2"},
    {105, "uint8", "logger_channel:3"},
    {106, "uint8", "logger_channel:4"},
    {107, "uint8", "logger_channel:5"},
    {108, "uint8", "logger_channel:6"},
    {109, "uint8", "logger_channel:7"},
    {110, "uint8", "logger_channel:8"},
    {111, "uint8", "logger_channel:9"},
    {112, "uint8", "logger_channel:10"},
    {113, "uint8", "logger_channel:11"},
    {114, "uint8", "pl_zero_pwm2"},
    {115, "uint8", "pl_zero_pwm1"},
    {117, "uint8", "pl_zero_offset2"},
    {118, "uint8", "pl_zero_offset1"},
    {120, "uint8", "pl_pending"},
    {123, "uint8", "device_options"},
    {124, "uint8", "sound"},
    {126, nullptr, nullptr},
};

const Field kGasEntry[] = {
    {0, "uint8", "ga"},   {1, "uint8", "ge"},    {2, "int8", "pot"},     {3, "uint8", "lel"},
    {4, "int16", "a0"},   {6, "int16", "a1"},    {8, "int16", "a2"},     {10, "int16", "stel"},
    {12, "int16", "twa"}, {14, "int16", "cgas"}, {18, nullptr, nullptr},
};

// Logical sensors 0-4 (srnr, mknr, gas code), then three unused entries.
const Field kLastConfig[] = {
    {0, "uint16", "srnr:0"},  {2, "uint16", "mknr:0"},  {4, "uint16", "ga:0"},
    {6, "uint16", "srnr:1"},  {8, "uint16", "mknr:1"},  {10, "uint16", "ga:1"},
    {12, "uint16", "srnr:2"}, {14, "uint16", "mknr:2"}, {16, "uint16", "ga:2"},
    {18, "uint16", "srnr:3"}, {20, "uint16", "mknr:3"}, {22, "uint16", "ga:3"},
    {24, "uint16", "srnr:4"}, {26, "uint16", "mknr:4"}, {28, "uint16", "ga:4"},
    {48, nullptr, nullptr},
};

int fail(const std::string& message) {
    std::fprintf(stderr, "mkeepimage: %s\n", message.c_str());
    return 1;
}

std::string directoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A record from named keys; absent keys are 0, unknown keys are refused so
// that a misspelt name does not silently leave a field at 0.
std::vector<uint8_t> compileRecord(const orn::IniFile& ini, const std::string& section,
                                   const Field* layout) {
    std::set<std::string> known;
    orn::BinaryWriter writer;
    const Field* f = layout;
    for (; f->type; ++f) {
        while (writer.size() < f->offset) {
            writer.append("uint8", "0");
        }
        if (writer.size() != f->offset) {
            throw orn::DataException("Layout of " + section + " overlaps at " + f->key);
        }
        known.insert(f->key);
        writer.append(f->type, ini.getValue(section, f->key, "0"));
    }
    while (writer.size() < f->offset) {
        writer.append("uint8", "0");
    }
    if (ini.hasSection(section)) {
        for (const std::string& key : ini.getEntryNamesN(section)) {
            if (!known.count(key)) {
                throw orn::DataException("Section " + section + ": unknown key " + key);
            }
        }
    }
    return writer.bytes();
}

// The data, then c1 and c0 of its check.
std::vector<uint8_t> protect(std::vector<uint8_t> data) {
    const uint16_t check = orn::crc16Orn(data);
    data.push_back(static_cast<uint8_t>(check & 0xFF));
    data.push_back(static_cast<uint8_t>(check >> 8));
    return data;
}

// A text of 15 characters padded with blanks, then the terminating zero.
std::vector<uint8_t> textRecord(const std::string& text) {
    if (text.size() > 15) {
        throw orn::DataFormatException("Text too long: " + text);
    }
    std::vector<uint8_t> data(16, ' ');
    std::memcpy(data.data(), text.data(), text.size());
    data[15] = 0;
    return data;
}

class ImageBuilder {
public:
    ImageBuilder(int size, uint8_t fill) {
        image_.construct(size, fill);
        image_.setErrorOnMultipleWrite(true);
    }

    void block(int addr, const std::vector<uint8_t>& data, bool mirrored) {
        const std::vector<uint8_t> stored = protect(data);
        image_.write(addr, stored);
        if (mirrored) {
            image_.write(addr + kMirror, stored);
        }
    }

    void raw(int addr, const uint8_t* data, int n) {
        image_.write(addr, std::vector<uint8_t>(data, data + n));
    }

    const orn::MdfMemory& image() const { return image_; }

private:
    orn::MdfMemory image_;
};

orn::MdfMemory build(const std::string& path) {
    orn::IniFile ini;
    ini.readIniFromFile(path);
    const int size = orn::NumberParser::parseUint16(ini.getValue("image", "size"));
    const uint8_t fill = orn::NumberParser::parseUint8(ini.getValue("image", "fill", "0xFF"));
    ImageBuilder b(size, fill);

    b.block(0, compileRecord(ini, "intern", kIntern), true);
    b.block(144, compileRecord(ini, "lastconfig", kLastConfig), true);

    // Every entry is written, the empty ones as zeros with their check, as
    // the firmware's factory set-up leaves them.
    for (int k = 0; k < 34; ++k) {
        b.block(256 + 22 * k, compileRecord(ini, "gastab:" + std::to_string(k), kGasEntry), true);
    }

    if (ini.hasSection("texts")) {
        for (const std::string& key : ini.getEntryNamesN("texts")) {
            const int t = orn::NumberParser::parseUint8(key);
            int addr;
            if (t <= 99) {
                addr = 2048 + 18 * t;
            } else if (t >= 200 && t <= 209) {
                addr = 4064 - 18 * (t - 200);
            } else {
                throw orn::RangeException("Text number must be 0...99 or 200...209: " + key);
            }
            b.block(addr, textRecord(ini.getValue("texts", key)), false);
        }
    }

    const std::string base = directoryOf(path);
    for (const std::string& section : ini.getSectionNamesN()) {
        if (section.compare(0, 7, "sensor:") != 0) {
            continue;
        }
        const int addr = orn::NumberParser::parseUint16(ini.getValue(section, "address"));
        orn::MdfBase mdf;
        mdf.readMdfFromFile(base + ini.getValue(section, "file"));
        const orn::MdfMemory& sensor = mdf.memory();
        if (sensor.size() < kSensorArea) {
            throw orn::DataException(section + ": image smaller than its area");
        }
        b.raw(addr, sensor.data(), kSensorArea);
    }
    return b.image();
}

std::string cppSource(const orn::MdfMemory& image, const std::string& symbol,
                      const std::string& from) {
    std::string out = "// Generated by mkeepimage from " + from + "; do not edit.\n";
    out += "extern const unsigned char " + symbol + "[];\n";
    out += "extern const unsigned " + symbol + "_size;\n";
    out += "const unsigned " + symbol + "_size = " + std::to_string(image.size()) + ";\n";
    out += "const unsigned char " + symbol + "[" + std::to_string(image.size()) + "] = {\n";
    char hex[8];
    for (int i = 0; i < image.size(); ++i) {
        std::snprintf(hex, sizeof(hex), "0x%02X,", image.data()[i]);
        out += (i % 16 == 0) ? "    " : " ";
        out += hex;
        if (i % 16 == 15) {
            out += "\n";
        }
    }
    out += "};\n";
    return out;
}

// The target is either the whole new file or untouched.
int writeFile(const std::string& path, const std::string& content) {
    std::string error;
    if (!orn::writeFileAtomically(path, content.data(), content.size(), error))
        return fail("cannot write " + path + ": " + error);
    return 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    const bool source = endsWith(output, ".cpp");
    if (source != (argc == 4)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    orn::MdfMemory image;
    try {
        image = build(input);
    } catch (const orn::Exception& e) {
        return fail(input + ": " + e.message());
    }
    if (source) {
        const std::string::size_type slash = input.rfind('/');
        const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
        return writeFile(output, cppSource(image, argv[3], name));
    }
    return writeFile(output, std::string(reinterpret_cast<const char*>(image.data()),
                                         static_cast<std::size_t>(image.size())));
}
