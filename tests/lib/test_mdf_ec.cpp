/*
 * Tests how MdfBase compiles EC/PL sensor descriptions into a 4096-byte image. coSensor builds a
 * two-range CO sensor as a Text map of sections and keys, and render turns it into INI text.
 * coSensorImage builds the expected bytes by hand with ExpectedImage. Directory entries sit every
 * 5 bytes from 0 to 190; each holds a length, a big-endian address and two check bytes, and
 * records follow their own check bytes. The first kilobyte is mirrored into the second, and the
 * third into the fourth. Other tests vary the text and compare images with difference, where ""
 * means equal. They also check failure messages, line numbers and the sample files.
 */
#include "Exception.h"
#include "MdfBase.h"
#include "MdfImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using mdftest::difference;
using mdftest::ExpectedImage;
using mdftest::expectFailure;
using mdftest::Failure;
using mdftest::le16;
using mdftest::render;
using mdftest::setDirectory;
using mdftest::setTable;
using mdftest::Text;
using mdftest::operator+;

// The six directory kinds each range has. Range r's entries are named with the suffix ":r".
const char* const kRangeDirectories[] = {"ecdirgas", "ecdircal", "ecdiratk",
                                         "ecdirmtk", "ecdirlin", "ecdirres"};

// A CO sensor with two ranges: range 0 complete, range 1 with a gas record
// and a linearisation table only; ranges 2 to 5 absent (length 0).
Text coSensor() {
    // Indexed by section name, then key.
    Text t;
    t["ecmk"] = {{"version", "1"}, {"ftime", "2.1.1980"}, {"srnr", "0x1234"},  {"mknr", "34102"},
                 {"ntc", "10000"}, {"svz", "12"},         {"styp_gase", "10"}, {"tmin", "-20"},
                 {"tmax", "50"},   {"gasstr", "CO"}};
    t["eclt"] = {{"srnr", "$1234"}, {"ctr", "1200"}, {"max", "26280"}, {"stat", "1"}};
    t["ecgas:0"] = {{"ga", "56"},         {"ge", "1"},        {"mbb", "-5"},
                    {"mbe_act", "300"},   {"mbe_max", "500"}, {"res_min", "1"},
                    {"pot", "-1"},        {"band", "3"},      {"stab", "5"},
                    {"zero_nom", "0"},    {"zero_akt", "12"}, {"span_nom", "7200"},
                    {"span_akt", "6980"}, {"power", "0"}};
    t["eccal:0"] = {{"zero_day:0", "258"}, {"span_day:0", "0x8105"}, {"zero_val:0", "-1"},
                    {"span_val:0", "100"}, {"zero_day:1", "259"},    {"span_day:1", "262"},
                    {"zero_val:1", "2"},   {"span_val:1", "101"},    {"zero_day:2", "260"},
                    {"span_day:2", "0"},   {"zero_val:2", "-3"},     {"span_val:2", "1000"}};
    // setTable writes keys tab:0 upward, here 9 values from -40 to 40 in steps of 10.
    setTable(t, "ecatk:0", "tab", 9, [](int k) { return 10 * k - 40; });
    setTable(t, "ecmtk:0", "tab", 9, [](int k) { return 9600 + 100 * k; });
    setTable(t, "eclin:0", "tab", 17, [](int k) { return 625 * k; });
    t["eccss:0"] = {{"ga:0", "104"}, {"fa:0", "300"}, {"ga:1", "95"}, {"fa:1", "-20"}};
    // Range 1 reuses range 0's gas record with range end and largest end raised to 2000.
    t["ecgas:1"] = t["ecgas:0"];
    t["ecgas:1"]["mbe_act"] = "2000";
    t["ecgas:1"]["mbe_max"] = "2000";
    setTable(t, "eclin:1", "tab", 17, [](int k) { return 600 * k; });

    // Arguments are the section, the record length and the record address, matching img.directory
    // below.
    setDirectory(t, "ecdirmk", 18, 215);
    setDirectory(t, "ecdirlt", 7, 235);
    setDirectory(t, "ecdirgas:0", 23, 244);
    setDirectory(t, "ecdircal:0", 24, 269);
    setDirectory(t, "ecdiratk:0", 18, 295);
    setDirectory(t, "ecdirmtk:0", 18, 315);
    setDirectory(t, "ecdirlin:0", 34, 335);
    setDirectory(t, "ecdirres:0", 6, 371);
    // Ranges 1 to 5 get empty entries first. Range 1's gas and lin entries are then set again
    // below.
    for (int r = 1; r < 6; ++r) {
        for (const char* dir : kRangeDirectories) {
            setDirectory(t, std::string(dir) + ":" + std::to_string(r), 0, 0);
        }
    }
    setDirectory(t, "ecdirgas:1", 23, 400);
    // The address is given in hex here, which shows hex is accepted for directory addresses.
    t["ecdirlin:1"] = {{"len", "34"}, {"addr", "$258"}}; // 600
    return t;
}

// Packs the values as little-endian 16-bit words.
std::vector<uint8_t> table(int count, int (*value)(int)) {
    std::vector<int> words;
    for (int k = 0; k < count; ++k) {
        words.push_back(value(k));
    }
    return le16(words);
}

// The same sensor put together by hand.
ExpectedImage coSensorImage() {
    // Entry 0 is mk. Range r's six entries start at 5 + 30r, in the order gas, cal, atk, mtk, lin,
    // res. Entry 185 is the lifetime entry and 190 the catalytic one.
    ExpectedImage img(4096);
    img.directory(0, 18, 215);
    img.directory(5, 23, 244);
    img.directory(10, 24, 269);
    img.directory(15, 18, 295);
    img.directory(20, 18, 315);
    img.directory(25, 34, 335);
    img.directory(30, 6, 371);
    img.directory(35, 23, 400); // range 1 starts 30 bytes further on
    img.directory(40, 0, 0);
    img.directory(45, 0, 0);
    img.directory(50, 0, 0);
    img.directory(55, 34, 600);
    img.directory(60, 0, 0);
    for (int at = 65; at < 185; at += 5) {
        img.directory(at, 0, 0);
    }
    img.directory(185, 7, 235);

    // The 18 mk bytes are: version 1, date 0x0001FA40 (1980-01-02 noon), srnr 0x1234, mknr 34102 =
    // 0x8536, ntc 10000 = 0x2710, svz 12, styp_gase 10, tmin -20 = 0xEC, tmax 50, then "CO" padded
    // to 3.
    img.block(215, {1, 0x40, 0xFA, 0x01, 0x00, 0x34, 0x12, 0x36, 0x85, 0x10, 0x27, 12, 10, 0xEC, 50,
                    'C', 'O', 0});
    // srnr 0x1234, ctr 1200 = 0x04B0, max 26280 = 0x66A8 and stat 1, 7 bytes in all.
    img.block(235, {0x34, 0x12, 0xB0, 0x04, 0xA8, 0x66, 1});
    // These are 23 bytes, with the range end 300 at offset 4, the largest end 500 at offset 6 and
    // pot -1 at offset 9. The sample test reads the same offsets.
    const std::vector<uint8_t> gas = {56, 1, 0xFB, 0xFF, 0x2C, 0x01, 0xF4, 0x01, 1,    0xFF, 3, 5,
                                      0,  0, 0,    12,   0,    0x20, 0x1C, 0x44, 0x1B, 0,    0};
    img.block(244, gas);
    // Zero days, span days, zero values, span values, each newest first.
    img.block(269, le16({258, 259, 260, 0x8105, 262, 0, -1, 2, -3, 100, 101, 1000}));
    img.block(295, table(9, [](int k) { return 10 * k - 40; }));
    img.block(315, table(9, [](int k) { return 9600 + 100 * k; }));
    img.block(335, table(17, [](int k) { return 625 * k; }));
    // Each css pair is a uint8 ga and an int16 fa: 104, 300 and 95, -20, 3 bytes per pair.
    img.block(371, {104, 0x2C, 0x01, 95, 0xEC, 0xFF});
    std::vector<uint8_t> gas1 = gas;
    // 2000 = 0x07D0, written at offsets 4 to 7 for range end and largest end.
    gas1[4] = gas1[6] = 0xD0; // 2000
    gas1[5] = gas1[7] = 0x07;
    img.block(400, gas1);
    img.block(600, table(17, [](int k) { return 600 * k; }));
    // Mirrors the first kilobyte into the second, done last so it includes every block written
    // above.
    img.mirror(0, 1024, 1024);
    return img;
}

void compile(orn::MdfBase& mdf, const std::string& text) {
    mdf.readMdfFromMemory(text.data(), text.size());
}

TEST(MdfEc, CompilesToTheImageComputedByHand) {
    orn::MdfBase mdf;
    compile(mdf, render(coSensor()));
    EXPECT_EQ(mdf.kind(), orn::MdfBase::Kind::EcPl);
    EXPECT_EQ(mdf.rangeCount(), 2);
    EXPECT_EQ(difference(mdf.memory().bytes(), coSensorImage().bytes), "");
}

TEST(MdfEc, RangeWithEmptyDirectoriesNeedsNoSections) {
    Text t = coSensor();
    for (const char* section : {"ecgas:1", "eclin:1"}) {
        t.erase(section);
    }
    setDirectory(t, "ecdirgas:1", 0, 0);
    // The lin entry keeps address 400 but has length 0, so the entry carries 400 and no record is
    // written there.
    setDirectory(t, "ecdirlin:1", 0, 400);
    // Even with a pointer, length 0 means no record.
    orn::MdfBase mdf;
    compile(mdf, render(t));

    ExpectedImage img = coSensorImage();
    // Entries 35 to 64 are cleared and rewritten as empty, except that the lin entry at 55 keeps
    // address 400.
    std::fill(img.bytes.begin() + 35, img.bytes.begin() + 65, 0);
    for (int at = 35; at < 65; at += 5) {
        img.directory(at, 0, at == 55 ? 400 : 0);
    }
    // Clears the gas record (400 + 23 + 2 check bytes = 425) and the lin table (600 + 34 + 2 =
    // 636). The old second kilobyte is then cleared and mirrored again.
    std::fill(img.bytes.begin() + 400, img.bytes.begin() + 636, 0);
    std::fill(img.bytes.begin() + 1024, img.bytes.end(), 0);
    img.mirror(0, 1024, 1024);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

TEST(MdfEc, CatalyticExtensionGoesThroughItsOwnDirectory) {
    Text t = coSensor();
    // The catalytic entry at 190 points to an 18-byte record at 195.
    setDirectory(t, "pldir", 18, 195);
    t["pl"] = {{"version", "1"},      {"mvoltage", "-3"},    {"zero_pwm2", "140"},
               {"zero_pwm1", "0x80"}, {"zero_offset2", "5"}, {"zero_offset1", "3"},
               {"tc_comp2", "-100"},  {"tc_comp1", "250"}};
    orn::MdfBase mdf;
    compile(mdf, render(t));

    ExpectedImage img = coSensorImage();
    img.directory(190, 18, 195);
    // The bytes are: version 1, mvoltage -3 = 0xFD, 140, 0x80, the offsets 5 and 3, tc_comp2 -100
    // = 0xFF9C and tc_comp1 250 = 0x00FA. The last eight bytes stay zero.
    img.block(195, {1, 0xFD, 140, 0x80, 5, 3, 0x9C, 0xFF, 0xFA, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    img.mirror(0, 1024, 1024);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

TEST(MdfEc, DataInTheThirdKilobyteIsMirroredIntoTheFourth) {
    Text t = coSensor();
    // 2100 lies in the third kilobyte. The record moves out of 600, and the third kilobyte is then
    // mirrored into the fourth.
    setDirectory(t, "ecdirlin:1", 34, 2100);
    orn::MdfBase mdf;
    compile(mdf, render(t));

    ExpectedImage img = coSensorImage();
    std::fill(img.bytes.begin() + 600, img.bytes.begin() + 636, 0);
    img.directory(55, 34, 2100);
    img.mirror(0, 1024, 1024);
    img.block(2100, table(17, [](int k) { return 600 * k; }));
    img.mirror(2048, 3072, 1024);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

// A change to the valid text and the failure it must cause.
struct BadEcCase {
    const char* what;
    void (*change)(Text&);
    Failure kind;
    const char* message;
};

// The cal record at 254 overlaps the gas record at 244 to 268. Address 180 lands in range 5's
// entries in the directory area. 1100 lands in the mirror of the first kilobyte, which must stay
// clean. 4080 + 34 runs past 4096, while 5000 is wholly outside. A directory length is a uint8, so
// 256 fails on range.
const BadEcCase kBadEcCases[] = {
    {"uint8 beyond 255", [](Text& t) { t["ecgas:0"]["ga"] = "0x100"; }, Failure::Range,
     "Value must be within 0...255: 0x100"},
    {"uint16 beyond 65535", [](Text& t) { t["ecmk"]["ntc"] = "65536"; }, Failure::Range,
     "Value must be within 0...65535: 65536"},
    {"int8 beyond 127", [](Text& t) { t["ecmk"]["tmax"] = "128"; }, Failure::Range,
     "Value must be within -128...127: 128"},
    {"int16 below -32768", [](Text& t) { t["eclin:0"]["tab:3"] = "-40000"; }, Failure::Range,
     "Value must be within -32768...32767: -40000"},
    {"hex for a signed field", [](Text& t) { t["ecgas:0"]["mbb"] = "$10"; }, Failure::Syntax,
     "Not a valid integer: $10"},
    {"not a number", [](Text& t) { t["eclt"]["stat"] = "one"; }, Failure::Syntax,
     "Not a valid integer or hex integerone"},
    {"date form", [](Text& t) { t["ecmk"]["ftime"] = "2023/03/14"; }, Failure::Syntax,
     "Date format unknown"},
    {"date before 1980", [](Text& t) { t["ecmk"]["ftime"] = "31.12.1979"; }, Failure::Range,
     "Illegal date"},
    {"gas text too long", [](Text& t) { t["ecmk"]["gasstr"] = "H2S4"; }, Failure::DataFormat,
     "String too long: H2S4"},
    {"mk section missing", [](Text& t) { t.erase("ecmk"); }, Failure::DataFormat,
     "Unknown MDF format (mk section missing?)"},
    {"range directory missing", [](Text& t) { t.erase("ecdirres:5"); }, Failure::NotFound,
     "Section not found: ecdirres:5"},
    {"record missing", [](Text& t) { t.erase("ecatk:0"); }, Failure::NotFound,
     "Section not found: ecatk:0"},
    {"key missing", [](Text& t) { t["ecgas:0"].erase("mbb"); }, Failure::NotFound,
     "Key not found in section ecgas:0: mbb"},
    {"table entry missing", [](Text& t) { t["eclin:1"].erase("tab:16"); }, Failure::NotFound,
     "Key not found in section eclin:1: tab:16"},
    {"css factor missing", [](Text& t) { t["eccss:0"].erase("fa:1"); }, Failure::NotFound,
     "Key not found in section eccss:0: fa:1"},
    {"directory length differs", [](Text& t) { setDirectory(t, "ecdirgas:0", 22, 244); },
     Failure::DataFormat, "Section ecgas:0: Data length = 23, Expected length = 22"},
    {"css longer than its directory", [](Text& t) { t["eccss:0"]["ga:2"] = "6"; },
     Failure::NotFound, "Key not found in section eccss:0: fa:2"},
    {"css entry beyond its length",
     [](Text& t) {
         t["eccss:0"]["ga:2"] = "6";
         t["eccss:0"]["fa:2"] = "10";
     },
     Failure::DataFormat, "Section eccss:0: Data length = 9, Expected length = 6"},
    {"overlapping blocks", [](Text& t) { setDirectory(t, "ecdircal:0", 24, 254); }, Failure::Data,
     "Overwriting data at 254"},
    {"block over the directory", [](Text& t) { setDirectory(t, "ecdirlt", 7, 180); }, Failure::Data,
     "Overwriting data at 180"},
    {"block in the mirror", [](Text& t) { setDirectory(t, "ecdirlin:1", 34, 1100); }, Failure::Data,
     "Memory expected to be clean, contains data at 1100"},
    {"block beyond the end", [](Text& t) { setDirectory(t, "ecdirlin:1", 34, 4080); },
     Failure::Range, "Memory access: At least partially beyond range: 4080"},
    {"block outside the memory", [](Text& t) { setDirectory(t, "ecdirlin:1", 34, 5000); },
     Failure::Range, "Memory access: Out of range: 5000"},
    {"directory length beyond a byte", [](Text& t) { setDirectory(t, "ecdirlin:1", 256, 600); },
     Failure::Range, "Value must be within 0...255: 256"},
};

TEST(MdfEc, EachFaultOfTheTextIsReportedWithItsMessage) {
    for (const BadEcCase& c : kBadEcCases) {
        SCOPED_TRACE(c.what);
        Text t = coSensor();
        c.change(t);
        orn::MdfBase mdf;
        expectFailure([&] { compile(mdf, render(t)); }, c.kind, c.message);
        // A failed compilation must leave no image behind.
        EXPECT_EQ(mdf.memory().size(), 0) << "a failed compilation left an image";
    }
}

// Counts newlines, so text appended after the rendered text starts on line count + 1.
int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct BadLineCase {
    const char* what;
    std::string before; // put in front of the valid text
    std::string after;  // appended to it
    Failure kind;
    std::string reason;
};

TEST(MdfEc, FaultyLinesAreReportedWithTheirLineNumber) {
    const std::string valid = render(coSensor());
    const std::string tail = "Parse error in line " + std::to_string(lineCount(valid) + 1) + ": ";
    const BadLineCase cases[] = {
        {"two equals signs", "[note]\nkey = a = b\n", "", Failure::Syntax,
         "Parse error in line 2: Expected exactly one '=' in key = value"},
        {"line too long", "; " + std::string(997, 'x') + "\n", "", Failure::Syntax,
         "Parse error in line 1: Line too long"},
        {"unclosed section", "", "[ecgas:2\n", Failure::Syntax, tail + "] expected"},
        {"value before any section", "srnr = 1\n", "", Failure::Syntax,
         "Parse error in line 1: Cannot put value into unnamed section"},
        {"repeated section", "", "[ecmk]\n", Failure::Exists, tail + "Section exists: ecmk"},
    };
    for (const BadLineCase& c : cases) {
        SCOPED_TRACE(c.what);
        orn::MdfBase mdf;
        expectFailure([&] { compile(mdf, c.before + valid + c.after); }, c.kind, c.reason);
    }
    // 998 characters are still a line.
    orn::MdfBase mdf;
    // "; " plus 996 characters is 998 in all, the longest line accepted.
    EXPECT_NO_THROW(compile(mdf, "; " + std::string(996, 'x') + "\n" + valid));
}

// Reads the image back the way the instrument does: every directory entry
// and every record it points to must carry a matching check.
void expectConsistentImage(const std::vector<uint8_t>& image) {
    // The two bytes right after a run hold its check, c1 first and then c0.
    auto checked = [&](int addr, int length) {
        mdftest::RecordCheck check;
        check.add(std::vector<uint8_t>(image.begin() + addr, image.begin() + addr + length));
        EXPECT_EQ(image[static_cast<std::size_t>(addr + length)], check.c1) << "at " << addr;
        EXPECT_EQ(image[static_cast<std::size_t>(addr + length + 1)], check.c0) << "at " << addr;
    };
    // Checks the 39 entries at 0, 5, ..., 190. Every entry below 190 carries a check even when
    // empty, while 190 is checked only when used. The address is big-endian, unlike the
    // little-endian data words.
    for (int entry = 0; entry <= 190; entry += 5) {
        const int length = image[static_cast<std::size_t>(entry)];
        const int target = image[static_cast<std::size_t>(entry) + 1] << 8 |
                           image[static_cast<std::size_t>(entry) + 2];
        if (entry < 190 || length != 0) {
            checked(entry, 3);
        }
        if (length != 0) {
            checked(target, length);
        }
    }
    // The first kilobyte must equal the second.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, image.begin() + 1024));
}

// Reads a signed little-endian 16-bit word.
int word(const std::vector<uint8_t>& image, int addr) {
    return static_cast<int16_t>(image[static_cast<std::size_t>(addr)] |
                                image[static_cast<std::size_t>(addr) + 1] << 8);
}

// Expected values for one sample file: gas and unit codes, range end, largest end, pot, and
// whether the catalytic entry at 190 is used.
struct SampleFile {
    const char* name;
    int gas;
    int unit;
    int rangeEnd;
    int largestEnd;
    int pot;
    bool catalytic;
};

TEST(MdfEc, SampleSensorDescriptionsCompile) {
    const char* root = std::getenv("K730_TEST_DATA");
    // Unlike sample(), which falls back to the working directory, this test needs the variable
    // set.
    ASSERT_NE(root, nullptr) << "K730_TEST_DATA not set";
    const SampleFile samples[] = {
        {"ec_co.mdf", 56, 1, 300, 500, 0, false},
        {"pl_ch4.mdf", 59, 3, 100, 100, 0, true},
    };
    for (const SampleFile& s : samples) {
        SCOPED_TRACE(s.name);
        orn::MdfBase mdf;
        mdf.readMdfFromFile(std::string(root) + "/../data/sensors/" + s.name);
        const std::vector<uint8_t>& image = mdf.memory().bytes();
        ASSERT_EQ(image.size(), 4096u);
        EXPECT_EQ(mdf.rangeCount(), 1);
        expectConsistentImage(image);

        // Range 0's gas entry is at 5, with its big-endian address in bytes 6 and 7 and its
        // length, 23, in byte 5.
        const int gasRecord = image[6] << 8 | image[7];
        EXPECT_EQ(image[5], 23);
        EXPECT_EQ(image[static_cast<std::size_t>(gasRecord)], s.gas);
        EXPECT_EQ(image[static_cast<std::size_t>(gasRecord) + 1], s.unit);
        EXPECT_EQ(word(image, gasRecord + 2), 0);
        EXPECT_EQ(word(image, gasRecord + 4), s.rangeEnd);
        EXPECT_EQ(word(image, gasRecord + 6), s.largestEnd);
        EXPECT_EQ(static_cast<int8_t>(image[static_cast<std::size_t>(gasRecord) + 9]), s.pot);
        // Byte 190 is the length of the catalytic entry, which is non-zero only for the catalytic
        // sample.
        EXPECT_EQ(image[190] != 0, s.catalytic);
        // Bytes 35 to 184 are the entries of ranges 1 to 5. Each entry's length and address must
        // be zero and its two check bytes non-zero.
        for (int entry = 35; entry < 185; ++entry) {
            EXPECT_EQ(image[static_cast<std::size_t>(entry)] == 0, (entry - 35) % 5 < 3)
                << "range 1 to 5 entries must be empty, at " << entry;
        }
    }
}

} // namespace
