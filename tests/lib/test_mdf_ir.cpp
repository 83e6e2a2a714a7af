/*
 * Compiles IR sections of MDF text with orn::MdfBase and compares the resulting memory byte for
 * byte with an ExpectedImage built by hand. Text helpers build the sections (identity, setRange,
 * version2, version3), and byte helpers build the blocks those sections must turn into
 * (identityBytes, kLifetimeBytes, rangeBytes). placeRange and a Places record put one range's four
 * blocks at each version's addresses. Version 1 fills 256 bytes, version 2 fills 1024 and mirrors
 * its first and third 256-byte quarters into the next ones, and version 3 fills 32768 and finds
 * its ranges through a directory at 0x4000. A table of broken texts checks the exception kind, the
 * message, and that a failed compile leaves memory empty.
 */
#include "Exception.h"
#include "MdfBase.h"
#include "MdfImage.h"

#include <gtest/gtest.h>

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

// Builds the irmk identity and irlt lifetime sections that every version shares. stypGase is
// passed as text so callers can write it in $hex or decimal, and its low bits give the number of
// ranges: "$21" is one range, "$22" two.
Text identity(int version, const char* stypGase) {
    Text t;
    t["irmk"] = {{"version", std::to_string(version)},
                 {"ftime", "1980-01-02"},
                 {"srnr", "500"},
                 {"mknr", "61003"},
                 {"ntc", "0"},
                 {"svz", "24"},
                 {"styp_gase", stypGase},
                 {"tmin", "-20"},
                 {"tmax", "55"}};
    t["irlt"] = {{"srnr", "500"}, {"ctr", "10"}, {"max", "43800"}, {"stat", "0"}};
    return t;
}

// These are the 15 bytes that identity() compiles to, starting at address 0. Multi-byte fields are
// little-endian, so srnr 500 gives 0xF4 0x01 and mknr 61003 gives 0x4B 0xEE, while tmin -20
// becomes the single byte 0xEC.
std::vector<uint8_t> identityBytes(int version, uint8_t stypGase) {
    return {static_cast<uint8_t>(version),
            0x40,
            0xFA,
            0x01,
            0x00,
            0xF4,
            0x01,
            0x4B,
            0xEE,
            0x00,
            0x00,
            24,
            stypGase,
            0xEC,
            55};
}

// This is irlt compiled: srnr 500, ctr 10 and max 43800 (0xAB18) as little-endian 16-bit values,
// then stat 0 as one byte. The tests place it at address 17.
const std::vector<uint8_t> kLifetimeBytes = {0xF4, 0x01, 0x0A, 0x00, 0x18, 0xAB, 0x00};

// The four records of one range; `range` varies the values so that ranges
// placed in the wrong spot are told apart. Without a suffix the optional
// potentiometer keys are left out and must come out as 0.
void setRange(Text& t, const std::string& suffix, int range) {
    // span_wtg in $hex and pot -1 check that both notations reach the image, as 0xFFFF and 0xFF in
    // rangeBytes.
    t["irgas" + suffix] = {{"ga", "59"},          {"ge", "2"},
                           {"mbb", "0"},          {"mbe_act", std::to_string(100 + range)},
                           {"mbe_max", "100"},    {"res_min", "1"},
                           {"pot", "-1"},         {"band", "2"},
                           {"stab", "4"},         {"mes_nom", "1500"},
                           {"mes_akt", "1480"},   {"ref_nom", "2000"},
                           {"ref_akt", "1990"},   {"power", "300"},
                           {"zero_wtg", "60000"}, {"span_wtg", "$FFFF"},
                           {"ppm_fact", "10"}};
    if (!suffix.empty()) {
        t["irgas" + suffix]["mes_poti"] = std::to_string(7 + range);
        t["irgas" + suffix]["ref_poti"] = "9";
        t["irgas" + suffix]["combination"] = "1";
    }
    // Keys are indexed :0 to :2, but rangeBytes expects all zero_day values first, then span_day,
    // zero_val and span_val, so the image groups the values by field rather than by index.
    t["ircal" + suffix] = {{"zero_day:0", "258"}, {"span_day:0", "0x8105"},
                           {"zero_val:0", "-1"},  {"span_val:0", "100"},
                           {"zero_day:1", "259"}, {"span_day:1", "262"},
                           {"zero_val:1", "2"},   {"span_val:1", "101"},
                           {"zero_day:2", "260"}, {"span_day:2", "0"},
                           {"zero_val:2", "-3"},  {"span_val:2", std::to_string(1000 + range)}};
    // ntk and etk share one irtk section, and rangeBytes puts the nine ntk values before the nine
    // etk values.
    setTable(t, "irtk" + suffix, "ntk", 9, [](int k) { return k - 4; });
    setTable(t, "irtk" + suffix, "etk", 9, [](int k) { return 10000 - 50 * k; });
    setTable(t, "irlin" + suffix, "tab", 66, [range](int k) { return 150 * k + range; });
}

// Holds the four byte blocks of one range separately, because each version places them at its own
// addresses.
struct RangeBlocks {
    std::vector<uint8_t> gas, cal, tk, lin;
};

// Follows setRange field by field. gas is 12 single or paired bytes, seven 16-bit values and four
// trailing bytes, 30 in all; cal is 24 bytes, tk 36 and lin 132. These are the lengths the version
// 3 directory declares. Without potentiometers the last three gas bytes are 0.
RangeBlocks rangeBytes(int range, bool potentiometers) {
    RangeBlocks b;
    b.gas = std::vector<uint8_t>{59, 2,    0, 0, static_cast<uint8_t>(100 + range), 0, 100, 0,
                                 1,  0xFF, 2, 4} +
            le16({1500, 1480, 2000, 1990, 300, 60000, 0xFFFF}) +
            std::vector<uint8_t>{10, potentiometers ? static_cast<uint8_t>(7 + range) : uint8_t(0),
                                 potentiometers ? uint8_t(9) : uint8_t(0),
                                 potentiometers ? uint8_t(1) : uint8_t(0)};
    b.cal = le16({258, 259, 260, 0x8105, 262, 0, -1, 2, -3, 100, 101, 1000 + range});
    std::vector<int> tk, lin;
    for (int k = 0; k < 9; ++k) {
        tk.push_back(k - 4);
    }
    for (int k = 0; k < 9; ++k) {
        tk.push_back(10000 - 50 * k);
    }
    for (int k = 0; k < 66; ++k) {
        lin.push_back(150 * k + range);
    }
    b.tk = le16(tk);
    b.lin = le16(lin);
    return b;
}

// Start addresses of one range's four blocks in the image.
struct Places {
    int gas, cal, tk, lin;
};

void placeRange(ExpectedImage& img, const RangeBlocks& b, const Places& at) {
    img.block(at.gas, b.gas);
    img.block(at.cal, b.cal);
    img.block(at.tk, b.tk);
    img.block(at.lin, b.lin);
}

// Renders the sections to text and compiles that buffer, so every test exercises text parsing as
// well as layout; failures surface as exceptions from readMdfFromMemory.
void compile(orn::MdfBase& mdf, const Text& t) {
    const std::string text = render(t);
    mdf.readMdfFromMemory(text.data(), text.size());
}

TEST(MdfIr, Version1HoldsOneRangeInTheFirst256Bytes) {
    Text t = identity(1, "$21");
    setRange(t, "", 0);
    orn::MdfBase mdf;
    compile(mdf, t);

    // Version 1 layout: identity at 0, lifetime at 17, then gas 26..55, cal 58..81, tk 84..119 and
    // lin 122..253. Two bytes are left between blocks, and everything stays inside 256 bytes.
    ExpectedImage img(256);
    img.block(0, identityBytes(1, 0x21));
    img.block(17, kLifetimeBytes);
    placeRange(img, rangeBytes(0, false), {26, 58, 84, 122});
    EXPECT_EQ(mdf.kind(), orn::MdfBase::Kind::Ir);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

// The version 2 text has two suffixed ranges with potentiometer keys, plus the irpoti section.
Text version2() {
    Text t = identity(2, "$22");
    setRange(t, ":0", 0);
    setRange(t, ":1", 1);
    t["irpoti"] = {{"poti:0", "1"}, {"poti:1", "2"}, {"poti:2", "3"}, {"poti:3", "$FF"}};
    return t;
}

TEST(MdfIr, Version2PlacesTwoRangesAndMirrorsBothQuarters) {
    orn::MdfBase mdf;
    compile(mdf, version2());

    // Range 1 starts at 512 with the same spacing as range 0. The potentiometers sit at 742, two
    // bytes past range 1's lin block (608..739). Both mirrors copy a 256-byte quarter into the
    // next one, so each of these bytes appears twice.
    ExpectedImage img(1024);
    img.block(0, identityBytes(2, 0x22));
    img.block(17, kLifetimeBytes);
    placeRange(img, rangeBytes(0, true), {26, 58, 84, 122});
    placeRange(img, rangeBytes(1, true), {512, 544, 570, 608});
    img.block(742, {1, 2, 3, 0xFF});
    img.mirror(0, 256, 256);
    img.mirror(512, 768, 256);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

TEST(MdfIr, Version2WithOneRangeLeavesTheSecondEmpty) {
    Text t = version2();
    // $21 declares one range, so the :1 sections erased below may be missing and nothing is
    // expected at 512..739.
    t["irmk"]["styp_gase"] = "$21";
    for (const char* section : {"irgas:1", "ircal:1", "irtk:1", "irlin:1"}) {
        t.erase(section);
    }
    orn::MdfBase mdf;
    compile(mdf, t);

    ExpectedImage img(1024);
    img.block(0, identityBytes(2, 0x21));
    img.block(17, kLifetimeBytes);
    placeRange(img, rangeBytes(0, true), {26, 58, 84, 122});
    img.block(742, {1, 2, 3, 0xFF});
    img.mirror(0, 256, 256);
    img.mirror(512, 768, 256);
    EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
}

// Range 0 in the first kilobyte (one block in each mirrored quarter), the
// others next to the directory at 0x4000.
Places version3Places(int range) {
    if (range == 0) {
        // Range 0's lin block goes to 512 in the third quarter, because tk ends at 125 and 132
        // more bytes would pass 256.
        return {32, 64, 90, 512};
    }
    // Directory entries for six ranges take 0x4000..0x4077, so range 1 starts at 0x4080 and each
    // further range starts 0x100 higher. Within a range, the offsets 0x20, 0x3A and 0x60 leave
    // room for 30, 24 and 36 bytes, and lin (132 bytes) ends at offset 0xE4.
    const int base = 0x4080 + 0x100 * (range - 1);
    return {base, base + 0x20, base + 0x3A, base + 0x60};
}

Text version3(int ranges) {
    // std::to_string gives decimal, for example "34" for 0x22 with two ranges, and the parser
    // reads it as decimal because it has no hex letter.
    Text t = identity(3, std::to_string(0x20 | ranges).c_str());
    t["irpoti"] = {{"poti:0", "1"}, {"poti:1", "2"}, {"poti:2", "3"}, {"poti:3", "$FF"}};
    for (int r = 0; r < ranges; ++r) {
        const std::string suffix = ":" + std::to_string(r);
        const Places at = version3Places(r);
        setRange(t, suffix, r);
        // Each block gets a directory section holding its length and address. The compiler places
        // the block there, so the length must match the data, as the failure cases show.
        setDirectory(t, "irdirgas" + suffix, 30, at.gas);
        setDirectory(t, "irdircal" + suffix, 24, at.cal);
        setDirectory(t, "irdirtk" + suffix, 36, at.tk);
        setDirectory(t, "irdirlin" + suffix, 132, at.lin);
    }
    return t;
}

TEST(MdfIr, Version3ReachesUpToSixRangesThroughItsDirectory) {
    for (int ranges : {2, 6}) {
        SCOPED_TRACE(std::to_string(ranges) + " ranges");
        orn::MdfBase mdf;
        compile(mdf, version3(ranges));

        ExpectedImage img(32768);
        img.block(0, identityBytes(3, static_cast<uint8_t>(0x20 | ranges)));
        img.block(17, kLifetimeBytes);
        // In version 3 the potentiometers sit at 26, where versions 1 and 2 put range 0's gas
        // block.
        img.block(26, {1, 2, 3, 0xFF});
        for (int r = 0; r < ranges; ++r) {
            const Places at = version3Places(r);
            // Each range owns 20 directory bytes from 0x4000, one 5-byte entry per block in the
            // order gas, cal, tk, lin.
            img.directory(0x4000 + 20 * r, 30, at.gas);
            img.directory(0x4005 + 20 * r, 24, at.cal);
            img.directory(0x400A + 20 * r, 36, at.tk);
            img.directory(0x400F + 20 * r, 132, at.lin);
            placeRange(img, rangeBytes(r, true), at);
        }
        img.mirror(0, 256, 256);
        img.mirror(512, 768, 256);
        // The range count follows the low bits of styp_gase.
        EXPECT_EQ(mdf.rangeCount(), ranges);
        EXPECT_EQ(difference(mdf.memory().bytes(), img.bytes), "");
    }
}

// One malformed text, with the exception kind and the exact message it must produce.
struct BadIrCase {
    const char* what;
    // The captureless lambdas below convert to this function pointer, so each case builds a fresh
    // Text when it runs.
    Text (*text)();
    Failure kind;
    const char* message;
};

const BadIrCase kBadIrCases[] = {
    {"version 4",
     [] {
         Text t = version2();
         t["irmk"]["version"] = "4";
         return t;
     },
     Failure::Data, "MK version not supported"},
    {"version 0",
     [] {
         Text t = version2();
         t["irmk"]["version"] = "0";
         return t;
     },
     Failure::Data, "MK version not supported"},
    {"version 2 with three ranges",
     [] {
         Text t = version2();
         // $23 asks for three ranges, but version 2 holds at most two.
         t["irmk"]["styp_gase"] = "$23";
         return t;
     },
     Failure::Data, "Too many ranges"},
    {"version 3 with seven ranges",
     [] {
         Text t = version3(6);
         // $27 asks for seven ranges, one more than version 3 reaches.
         t["irmk"]["styp_gase"] = "$27";
         return t;
     },
     Failure::Data, "Too many ranges"},
    {"version 2 second range missing",
     [] {
         Text t = version2();
         // styp_gase still says two ranges, so the missing section is looked up and named in the
         // message.
         t.erase("irgas:1");
         return t;
     },
     Failure::NotFound, "Section not found: irgas:1"},
    {"version 2 without potentiometers",
     [] {
         Text t = version2();
         t.erase("irpoti");
         return t;
     },
     Failure::NotFound, "Section not found: irpoti"},
    {"version 1 key missing",
     [] {
         Text t = identity(1, "$21");
         setRange(t, "", 0);
         // Version 1 keys carry no suffix, so the message names the section as plain irgas.
         t["irgas"].erase("ppm_fact");
         return t;
     },
     Failure::NotFound, "Key not found in section irgas: ppm_fact"},
    {"version 3 directory missing",
     [] {
         Text t = version3(2);
         t.erase("irdirtk:1");
         return t;
     },
     Failure::NotFound, "Section not found: irdirtk:1"},
    {"version 3 length differs",
     [] {
         Text t = version3(2);
         // Declares 23 bytes where the cal block holds 24, and the DataFormat message names both
         // lengths.
         setDirectory(t, "irdircal:0", 23, 64);
         return t;
     },
     Failure::DataFormat, "Section ircal:0: Data length = 24, Expected length = 23"},
    {"version 3 block in the unused middle",
     [] {
         Text t = version3(2);
         // 0x1000 is 4096, which lies between the mirrored first kilobyte and the directory at
         // 0x4000. The message reports data there, at that address.
         setDirectory(t, "irdirlin:1", 132, 0x1000);
         return t;
     },
     Failure::Data, "Memory expected to be clean, contains data at 4096"},
    {"version 3 block above the directory area",
     [] {
         Text t = version3(2);
         // 0x4800 is 18432, past where six ranges' blocks end (0x4480 + 0xE4).
         setDirectory(t, "irdirgas:1", 30, 0x4800);
         return t;
     },
     Failure::Data, "Memory expected to be clean, contains data at 18432"},
    {"version 3 block across the mirror boundary",
     [] {
         Text t = version3(2);
         // lin from 200 runs to 331, past 256 into the second quarter, which the mirror of the
         // first quarter needs unwritten. The first such byte, 256, is named.
         setDirectory(t, "irdirlin:0", 132, 200);
         return t;
     },
     Failure::Data, "Memory expected to be clean, contains data at 256"},
    {"version 3 blocks overlapping the directory",
     [] {
         Text t = version3(2);
         // 0x4010 (16400) falls inside range 0's directory entries at 0x4000..0x4013, and the gas
         // block and the directory first meet at that byte.
         setDirectory(t, "irdirgas:1", 30, 0x4010);
         return t;
     },
     Failure::Data, "Overwriting data at 16400"},
};

TEST(MdfIr, EachFaultOfTheTextIsReportedWithItsMessage) {
    for (const BadIrCase& c : kBadIrCases) {
        SCOPED_TRACE(c.what);
        orn::MdfBase mdf;
        expectFailure([&] { compile(mdf, c.text()); }, c.kind, c.message);
        // A failed compile must leave the memory at size 0 rather than a partial image.
        EXPECT_EQ(mdf.memory().size(), 0) << "a failed compilation left an image";
    }
}

} // namespace
