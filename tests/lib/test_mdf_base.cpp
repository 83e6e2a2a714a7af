/*
 * Tests orn::MdfBase, which reads sensor descriptions in INI form and compiles sections into byte
 * images. The MdfKeyForms fixture compiles layouts of type and key pairs against one section. It
 * covers each key form: plain keys, the literal key 0, defaults after '?', indexed keys t:n and
 * index ranges t:a...b. The other tests cover the dumpInfo summary and reads of sample files. They
 * also check that a failed read resets the object to no kind and an empty image, and that addValue
 * followed by mdfToMemory rebuilds the image.
 */
#include "Exception.h"
#include "MdfBase.h"
#include "MdfImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using mdftest::expectFailure;
using mdftest::Failure;
using orn::MdfBase;
using orn::TypeKeyname;

class MdfKeyForms : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string text = "[s]\n"
                                 "a = 5\n"
                                 "b = 0x10\n"
                                 "t:0 = 10\n"
                                 "t:1 = 11\n"
                                 "t:2 = 12\n"
                                 "t:3 = -1\n"
                                 "name = CO\n"
                                 "0 = 7\n";
        mdf.readIniFromMemory(text.data(), text.size());
    }
    // The layout ends with a value-initialised entry, appended here, which marks the end for
    // compileSection.
    std::vector<uint8_t> compile(std::vector<TypeKeyname> layout) {
        layout.push_back({});
        return mdf.compileSection("s", layout.data());
    }
    MdfBase mdf;
};

TEST_F(MdfKeyForms, EachFormTakesItsValue) {
    using Bytes = std::vector<uint8_t>;
    // uint16 is written little-endian: 0x10 becomes 0x10, 0.
    EXPECT_EQ(compile({{"uint8", "a"}, {"uint16", "b"}}), (Bytes{5, 0x10, 0}));
    // The literal key 0: a reserved field of the type, whatever the text holds.
    EXPECT_EQ(compile({{"uint8", "0"}, {"int16", "0"}, {"char:2", "0"}}), (Bytes{0, 0, 0, 0, 0}));
    // A default applies only when the key is absent.
    EXPECT_EQ(compile({{"uint8", "a?9"}, {"uint8", "missing?9"}, {"uint16", "missing?$102"}}),
              (Bytes{5, 9, 2, 1}));
    EXPECT_EQ(compile({{"uint8", "t:2"}}), (Bytes{12}));
    // t:1...2 expands to one uint8 per index (11, 12). t:3...3 is the single int8 -1 (0xFF), and
    // t:0...1 gives two int16s (10, 0, 11, 0).
    EXPECT_EQ(compile({{"uint8", "t:1...2"}, {"int8", "t:3...3"}, {"int16", "t:0...1"}}),
              (Bytes{11, 12, 0xFF, 10, 0, 11, 0}));
    EXPECT_EQ(compile({{"char:3", "name"}}), (Bytes{'C', 'O', 0}));
    EXPECT_EQ(compile({}), Bytes{});
}

struct BadKeyCase {
    TypeKeyname entry;
    Failure kind;
    const char* message;
};

// A range running past the last present index names the first missing key, here t:4. A range with
// a non-numeric or missing bound is a DataFormat failure.
const BadKeyCase kBadKeys[] = {
    {{"int8", "t:0...4"}, Failure::NotFound, "Key not found in section s: t:4"},
    {{"uint8", "c"}, Failure::NotFound, "Key not found in section s: c"},
    {{"uint8", "t:1...x"}, Failure::DataFormat, "Bad layout key: t:1...x"},
    {{"uint8", "...2"}, Failure::DataFormat, "Bad layout key: ...2"},
};

TEST_F(MdfKeyForms, MissingKeysAndBadLayoutKeysAreNamed) {
    for (const BadKeyCase& c : kBadKeys) {
        SCOPED_TRACE(c.entry.key);
        const TypeKeyname layout[] = {c.entry, {}};
        expectFailure([&] { mdf.compileSection("s", layout); }, c.kind, c.message);
    }
    const TypeKeyname layout[] = {{"uint8", "a"}, {}};
    expectFailure([&] { mdf.compileSection("nope", layout); }, Failure::NotFound,
                  "Section not found: nope");
}

// dumpInfo writes to a FILE*, so the text goes to a tmpfile, is rewound and is read back. The
// unique_ptr closes the file on return.
std::string infoOf(const MdfBase& mdf) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    mdf.dumpInfo(file.get());
    std::rewind(file.get());
    std::string text;
    int c;
    while ((c = std::fgetc(file.get())) != EOF) {
        text += static_cast<char>(c);
    }
    return text;
}

// Sample paths are relative to K730_TEST_DATA, or to the working directory when that variable is
// unset.
std::string sample(const char* relative) {
    const char* root = std::getenv("K730_TEST_DATA");
    return std::string(root != nullptr ? root : ".") + "/" + relative;
}

TEST(MdfBaseInfo, NamesTypeMkNumberAndRanges) {
    MdfBase mdf;
    EXPECT_EQ(infoOf(mdf), "Sensortype: Unknown\nMK-Nr.    : 000-00\nRanges    : 0\n");

    mdf.readMdfFromFile(sample("../data/sensors/ec_co.mdf"));
    EXPECT_EQ(infoOf(mdf), "Sensortype: EC/PL\nMK-Nr.    : 341-02\nRanges    : 1\n");
    // 34102 splits into major 341 and minor 2, which the summary prints as 341-02.
    EXPECT_EQ(mdf.mkNumber(), 34102);
    EXPECT_EQ(mdf.mkMajor(), 341);
    EXPECT_EQ(mdf.mkMinor(), 2);

    mdf.readMdfFromFile(sample("lib/data/ir_v1.mdf"));
    EXPECT_EQ(mdf.kind(), MdfBase::Kind::Ir);
    // The IR image is 256 bytes, against the 4096 bytes of the EC/PL image.
    EXPECT_EQ(mdf.memory().size(), 256);
    EXPECT_EQ(infoOf(mdf), "Sensortype: IR\nMK-Nr.    : 610-03\nRanges    : 1\n");
}

void readText(MdfBase& mdf, const std::string& text) {
    mdf.readMdfFromMemory(text.data(), text.size());
}

struct FailedRead {
    const char* what;
    void (*read)(MdfBase&);
    Failure kind;
    const char* message;
};

const FailedRead kFailedReads[] = {
    {"unknown kind", [](MdfBase& mdf) { readText(mdf, "[sensor]\nmknr = 12345\n"); },
     Failure::DataFormat, "Unknown MDF format (mk section missing?)"},
    {"parse error", [](MdfBase& mdf) { readText(mdf, "[ecmk]\nmknr\n"); }, Failure::Syntax,
     "Parse error in line 2: Expected exactly one '=' in key = value"},
    {"missing file", [](MdfBase& mdf) { mdf.readMdfFromFile(sample("lib/data/no_such.mdf")); },
     Failure::Data, "Read error"},
};

// A valid file is read first, so each failing read must clear an existing image, not merely leave
// an empty one.
TEST(MdfBaseInfo, AFailedReadLeavesNoImageBehind) {
    for (const FailedRead& c : kFailedReads) {
        SCOPED_TRACE(c.what);
        MdfBase mdf;
        mdf.readMdfFromFile(sample("../data/sensors/ec_co.mdf"));
        ASSERT_EQ(mdf.memory().size(), 4096);
        expectFailure([&] { c.read(mdf); }, c.kind, c.message);
        EXPECT_EQ(mdf.kind(), MdfBase::Kind::None);
        EXPECT_EQ(mdf.memory().size(), 0);
        EXPECT_EQ(infoOf(mdf), "Sensortype: Unknown\nMK-Nr.    : 000-00\nRanges    : 0\n");
    }
}

TEST(MdfBaseInfo, RecompilingAfterAChangeGivesTheNewImage) {
    MdfBase mdf;
    mdf.readMdfFromFile(sample("lib/data/ir_v1.mdf"));
    const std::vector<uint8_t> before = mdf.memory().bytes();
    // addValue changes only the text. mdfToMemory recompiles it, so byte 19 takes the new value
    // and byte 24 holds different check bytes.
    mdf.addValue("irlt", "ctr", "11");
    mdf.mdfToMemory();
    const std::vector<uint8_t> after = mdf.memory().bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[19], 11); // ctr follows srnr in the lifetime block at 17
    EXPECT_NE(after[24], before[24]) << "check bytes not recomputed";
}

} // namespace
