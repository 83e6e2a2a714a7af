/*
 * Compiles an infrared sensor description into one of three image formats, chosen by the version
 * key in irmk. Versions 1 and 2 write fixed-length blocks at fixed addresses, and version 2 adds a
 * second range and a potentiometer block. Version 3 finds each range's blocks through directory
 * entries stored from 0x4000. The identity and lifetime blocks always sit at 0 and 17, and every
 * block is followed by two check bytes that the lengths below exclude.
 */
#include "MdfIr.h"

#include "Exception.h"
#include "MdfBase.h"
#include "NumberParser.h"

namespace orn {

namespace {

const TypeKeyname kMk[] = {
    {"uint8", "version"},   {"date", "ftime"},
    {"uint16", "srnr"},     {"uint16", "mknr"},
    {"uint16", "ntc"},      {"int8", "svz"},
    {"uint8", "styp_gase"}, {"int8", "tmin"},
    {"int8", "tmax"},       {},
};

const TypeKeyname kLt[] = {
    {"uint16", "srnr"}, {"uint16", "ctr"}, {"uint16", "max"}, {"uint8", "stat"}, {},
};

const TypeKeyname kPoti[] = {
    {"uint8", "poti:0...3"},
    {},
};

const TypeKeyname kGas[] = {
    {"uint8", "ga"},
    {"uint8", "ge"},
    {"int16", "mbb"},
    {"int16", "mbe_act"},
    {"int16", "mbe_max"},
    {"int8", "res_min"},
    {"int8", "pot"},
    {"int8", "band"},
    {"int8", "stab"},
    {"int16", "mes_nom"},
    {"int16", "mes_akt"},
    {"int16", "ref_nom"},
    {"int16", "ref_akt"},
    {"int16", "power"},
    {"uint16", "zero_wtg"},
    {"uint16", "span_wtg"},
    {"uint8", "ppm_fact"},
    {"uint8", "mes_poti?0"},
    {"uint8", "ref_poti?0"},
    {"uint8", "combination?0"},
    {},
};

// Record order, not the per-event order of the text: see the EC layout.
const TypeKeyname kCal[] = {
    {"uint16", "zero_day:0...2"},
    {"uint16", "span_day:0...2"},
    {"int16", "zero_val:0...2"},
    {"int16", "span_val:0...2"},
    {},
};

const TypeKeyname kTk[] = {
    {"int16", "ntk:0...8"},
    {"int16", "etk:0...8"},
    {},
};

const TypeKeyname kLin[] = {
    {"int16", "tab:0...65"},
    {},
};

// These are compiled sizes without check bytes. blockToMemory throws when a layout yields another
// size, so a layout change needs its length changed too; kCal, for one, is twelve 16-bit values,
// 24 bytes.
const int kMkLength = 15;
const int kLtLength = 7;
const int kPotiLength = 4;
const int kGasLength = 30;
const int kCalLength = 24;
const int kTkLength = 36;
const int kLinLength = 132;

// Block addresses of one range in the version 1 and 2 images.
struct RangePlaces {
    int gas;
    int cal;
    int tk;
    int lin;
};

// With check bytes, irgas 26..57, ircal 58..83, irtk 84..121 and irlin 122..255 fill the 256-byte
// version 1 image; the second range is that layout moved up by 486.
const RangePlaces kFirstRange = {26, 58, 84, 122};
const RangePlaces kSecondRange = {512, 544, 570, 608};

} // namespace

void MdfIr::compile(MdfBase& mdf) {
    // A missing version key throws NotFoundException, and any value but 1, 2 or 3 is refused.
    const int version = NumberParser::parseUint8(mdf.getValue("irmk", "version"));
    switch (version) {
    case 1:
        compileVersion1(mdf);
        break;
    case 2:
        compileVersion2(mdf);
        break;
    case 3:
        compileVersion3(mdf);
        break;
    default:
        throw DataException("MK version not supported");
    }
}

void MdfIr::compileVersion1(MdfBase& mdf) {
    mdf.constructMemory(256);
    mdf.sectionToMemory("irmk", kMk, 0, kMkLength);
    mdf.sectionToMemory("irlt", kLt, 17, kLtLength);
    mdf.sectionToMemory("irgas", kGas, kFirstRange.gas, kGasLength);
    mdf.sectionToMemory("ircal", kCal, kFirstRange.cal, kCalLength);
    mdf.sectionToMemory("irtk", kTk, kFirstRange.tk, kTkLength);
    mdf.sectionToMemory("irlin", kLin, kFirstRange.lin, kLinLength);
}

void MdfIr::compileVersion2(MdfBase& mdf) {
    // rangeCount is 0..7 from three bits of styp_gase, so 3 to 7 are refused before any image is
    // built.
    if (mdf.rangeCount() > 2) {
        throw DataException("Too many ranges");
    }
    mdf.constructMemory(1024);
    mdf.sectionToMemory("irmk", kMk, 0, kMkLength);
    mdf.sectionToMemory("irlt", kLt, 17, kLtLength);
    const RangePlaces* places[] = {&kFirstRange, &kSecondRange};
    // The first range is always there, whatever the identity claims.
    const int ranges = mdf.rangeCount() < 1 ? 1 : mdf.rangeCount();
    for (int i = 0; i < ranges; ++i) {
        const RangePlaces& at = *places[i];
        mdf.sectionToMemory(MdfBase::indexed("irgas", i), kGas, at.gas, kGasLength);
        mdf.sectionToMemory(MdfBase::indexed("ircal", i), kCal, at.cal, kCalLength);
        mdf.sectionToMemory(MdfBase::indexed("irtk", i), kTk, at.tk, kTkLength);
        mdf.sectionToMemory(MdfBase::indexed("irlin", i), kLin, at.lin, kLinLength);
    }
    // irpoti at 742 ends with its check at 747, right after the second range's irlin, which spans
    // 608 to 741.
    mdf.sectionToMemory("irpoti", kPoti, 742, kPotiLength);
    MdfMemory& image = mdf.image();
    // Copies 0..255 to 256..511 and 512..767 to 768..1023; mirror throws if a destination byte is
    // already written, so no block may lie there.
    image.mirror(0, 256, 256);
    image.mirror(512, 768, 256);
}

void MdfIr::compileVersion3(MdfBase& mdf) {
    if (mdf.rangeCount() > 6) {
        throw DataException("Too many ranges");
    }
    mdf.constructMemory(32768);
    mdf.sectionToMemory("irmk", kMk, 0, kMkLength);
    mdf.sectionToMemory("irlt", kLt, 17, kLtLength);
    mdf.sectionToMemory("irpoti", kPoti, 26, kPotiLength);
    // A range count of 0 writes no range. Each range takes four five-byte directory entries, 20
    // bytes from 0x4000: range 1 starts at 0x4014, and six ranges end at 0x4077.
    for (int i = 0; i < mdf.rangeCount(); ++i) {
        const int base = 0x4000 + 20 * i;
        mdf.directoryToMemory(MdfBase::indexed("irdirgas", i), base);
        mdf.directoryToMemory(MdfBase::indexed("irdircal", i), base + 5);
        mdf.directoryToMemory(MdfBase::indexed("irdirtk", i), base + 10);
        mdf.directoryToMemory(MdfBase::indexed("irdirlin", i), base + 15);
        // The address and length come from the directory section just written, and a zero length
        // skips the block.
        mdf.sectionToMemory(MdfBase::indexed("irgas", i), kGas, MdfBase::indexed("irdirgas", i));
        mdf.sectionToMemory(MdfBase::indexed("ircal", i), kCal, MdfBase::indexed("irdircal", i));
        mdf.sectionToMemory(MdfBase::indexed("irtk", i), kTk, MdfBase::indexed("irdirtk", i));
        mdf.sectionToMemory(MdfBase::indexed("irlin", i), kLin, MdfBase::indexed("irdirlin", i));
    }
    MdfMemory& image = mdf.image();
    image.mirror(0, 256, 256);
    image.mirror(512, 768, 256);
    // Blocks belong in the first kilobyte or next to the directory; anything
    // a directory placed elsewhere is a mistake in the text.
    image.checkRangeUnwritten(0x400, 0x4000 - 0x400);
    // The area from 0x4800 to the end of the 32768-byte image must stay clear as well.
    image.checkRangeUnwritten(0x4800, 0x8000 - 0x4800);
}

} // namespace orn
