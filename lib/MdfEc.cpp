#include "MdfEc.h"

#include "BinaryWriter.h"
#include "MdfBase.h"

namespace orn {

namespace {

const TypeKeyname kPl[] = {
    {"uint8", "version"},
    {"int8", "mvoltage"},
    {"uint8", "zero_pwm2"},
    {"uint8", "zero_pwm1"},
    {"uint8", "zero_offset2"},
    {"uint8", "zero_offset1"},
    {"int16", "tc_comp2"},
    {"int16", "tc_comp1"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {"uint8", "0"},
    {},
};

const TypeKeyname kMk[] = {
    {"uint8", "version"},
    {"date", "ftime"},
    {"uint16", "srnr"},
    {"uint16", "mknr"},
    {"uint16", "ntc"},
    {"int8", "svz"},
    {"uint8", "styp_gase"},
    {"int8", "tmin"},
    {"int8", "tmax"},
    {"char:3", "gasstr"},
    {},
};

const TypeKeyname kLt[] = {
    {"uint16", "srnr"}, {"uint16", "ctr"}, {"uint16", "max"}, {"uint8", "stat"}, {},
};

const TypeKeyname kGas[] = {
    {"uint8", "ga"},       {"uint8", "ge"},       {"int16", "mbb"},      {"int16", "mbe_act"},
    {"int16", "mbe_max"},  {"int8", "res_min"},   {"int8", "pot"},       {"int8", "band"},
    {"int8", "stab"},      {"uint8", "0"},        {"int16", "zero_nom"}, {"int16", "zero_akt"},
    {"int16", "span_nom"}, {"int16", "span_akt"}, {"int16", "power"},    {},
};

// The text names the calibration history per event (zero_day:0, span_day:0,
// zero_val:0, span_val:0, then :1 and :2), but the stored record holds the
// three zero days, the three span days, the three zero values and the three
// span values, newest first. Listing the keys here in record order, each
// group as an index range, makes the compiled block that record directly.
const TypeKeyname kCal[] = {
    {"uint16", "zero_day:0...2"},
    {"uint16", "span_day:0...2"},
    {"int16", "zero_val:0...2"},
    {"int16", "span_val:0...2"},
    {},
};

const TypeKeyname kTemperatureTable[] = {
    {"int16", "tab:0...8"},
    {},
};

const TypeKeyname kLin[] = {
    {"int16", "tab:0...16"},
    {},
};

// Cross-sensitivities: as many (gas, factor) pairs as the section names.
std::vector<uint8_t> compileCss(const MdfBase& mdf, const std::string& section) {
    BinaryWriter writer;
    for (int n = 0;; ++n) {
        const std::string ga = "ga:" + std::to_string(n);
        if (!mdf.hasValue(section, ga)) {
            break;
        }
        writer.append("uint8", mdf.getValue(section, ga));
        writer.append("int16", mdf.getValue(section, "fa:" + std::to_string(n)));
    }
    return writer.bytes();
}

} // namespace

void MdfEc::compile(MdfBase& mdf) {
    mdf.constructMemory(kImageSize);

    // Fixed places of the directory (sensor memory layout).
    mdf.directoryToMemory("ecdirmk", 0);
    for (int i = 0; i < kRanges; ++i) {
        const int base = 5 + 30 * i;
        mdf.directoryToMemory(MdfBase::indexed("ecdirgas", i), base);
        mdf.directoryToMemory(MdfBase::indexed("ecdircal", i), base + 5);
        mdf.directoryToMemory(MdfBase::indexed("ecdiratk", i), base + 10);
        mdf.directoryToMemory(MdfBase::indexed("ecdirmtk", i), base + 15);
        mdf.directoryToMemory(MdfBase::indexed("ecdirlin", i), base + 20);
        mdf.directoryToMemory(MdfBase::indexed("ecdirres", i), base + 25);
    }
    mdf.directoryToMemory("ecdirlt", 185);
    if (mdf.hasSection("pldir")) {
        mdf.directoryToMemory("pldir", 190);
        mdf.sectionToMemory("pl", kPl, "pldir");
    }

    // The records, wherever their directories point.
    mdf.sectionToMemory("ecmk", kMk, "ecdirmk");
    mdf.sectionToMemory("eclt", kLt, "ecdirlt");
    for (int i = 0; i < kRanges; ++i) {
        mdf.sectionToMemory(MdfBase::indexed("ecgas", i), kGas, MdfBase::indexed("ecdirgas", i));
        mdf.sectionToMemory(MdfBase::indexed("eccal", i), kCal, MdfBase::indexed("ecdircal", i));
        mdf.sectionToMemory(MdfBase::indexed("ecatk", i), kTemperatureTable,
                            MdfBase::indexed("ecdiratk", i));
        mdf.sectionToMemory(MdfBase::indexed("ecmtk", i), kTemperatureTable,
                            MdfBase::indexed("ecdirmtk", i));
        mdf.sectionToMemory(MdfBase::indexed("eclin", i), kLin, MdfBase::indexed("ecdirlin", i));
        const std::string css = MdfBase::indexed("eccss", i);
        if (mdf.hasSection(css)) {
            const MdfBase::DirEntry dir = mdf.readDirectory(MdfBase::indexed("ecdirres", i));
            mdf.blockToMemory(css, compileCss(mdf, css), dir.address, dir.length);
        }
    }

    MdfMemory& image = mdf.image();
    image.mirror(0, 1024, 1024);
    if (!image.isRangeUnwritten(2048, 1024)) {
        image.mirror(2048, 3072, 1024);
    }
}

} // namespace orn
