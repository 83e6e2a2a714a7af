/*
 * Tests orn::BinaryWriter, which takes a type name and a text value and appends the encoded bytes
 * to its buffer. Each entry in the kValues table is encoded by a fresh writer and compared byte
 * for byte. Each entry in kBadValues must fail with its Failure kind and exact message and leave
 * the writer empty. One test shows that appends concatenate in order and that clear empties the
 * buffer.
 */
#include "BinaryWriter.h"
#include "MdfImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mdftest::expectFailure;
using mdftest::Failure;
using orn::BinaryWriter;

// One encoding case: type name, text value and the exact bytes expected.
struct ValueCase {
    const char* type;
    const char* value;
    std::vector<uint8_t> bytes;
};

// "12" gives 0x0C and "100" gives 0x64, so a plain number is read as decimal when it can be. "1A"
// and "ABCD" fall back to hex.
const ValueCase kValues[] = {
    // Unsigned: decimal first, then hex with or without 0x, then $hex.
    {"uint8", "12", {0x0C}},
    {"uint8", "1A", {0x1A}},
    {"uint8", "$FF", {0xFF}},
    {"uint8", "0x10", {0x10}},
    {"uint8", "255", {0xFF}},
    {"uint16", "0x1234", {0x34, 0x12}},
    {"uint16", "ABCD", {0xCD, 0xAB}},
    {"uint16", "65535", {0xFF, 0xFF}},
    {"uint16", "100", {0x64, 0x00}},
    {"uint16_be", "0x1234", {0x12, 0x34}},
    {"uint16_be", "215", {0x00, 0xD7}},
    {"uint32", "$DEADBEEF", {0xEF, 0xBE, 0xAD, 0xDE}},
    {"uint32", "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
    // Signed: decimal only, two's complement, little-endian.
    {"int8", "-128", {0x80}},
    {"int8", "127", {0x7F}},
    {"int16", "-2", {0xFE, 0xFF}},
    {"int16", "-32768", {0x00, 0x80}},
    {"int32", "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
    {"int32", "100000", {0xA0, 0x86, 0x01, 0x00}},
    // Dates: seconds at noon since 1980, or whole days.
    {"date", "0", {0, 0, 0, 0}},
    {"date", "1.1.1980", {0xC0, 0xA8, 0x00, 0x00}},
    {"date", "1980-01-02", {0x40, 0xFA, 0x01, 0x00}},
    {"date", "29.2.2024", {0xC0, 0xCB, 0x11, 0x53}},
    {"days", "0", {0, 0}},
    {"days", "2.1.1980", {0x01, 0x00}},
    {"days", "2024-02-29", {0x02, 0x3F}},
    // Characters, padded with zero bytes.
    {"char:3", "CO", {'C', 'O', 0}},
    {"char:3", "H2S", {'H', '2', 'S'}},
    {"char:2", "", {0, 0}},
};

TEST(BinaryWriter, EncodesEachTypeAndNumberForm) {
    for (const ValueCase& c : kValues) {
        BinaryWriter writer;
        writer.append(c.type, c.value);
        EXPECT_EQ(writer.bytes(), c.bytes) << c.type << " " << c.value;
    }
}

TEST(BinaryWriter, AppendsInOrderUntilCleared) {
    // Appends concatenate: 1 byte, then 2, then 2, so size() is 5 until clear() empties the
    // buffer.
    BinaryWriter writer;
    writer.append("uint8", "1");
    writer.append("int16", "-1");
    writer.append("char:2", "A");
    EXPECT_EQ(writer.bytes(), (std::vector<uint8_t>{1, 0xFF, 0xFF, 'A', 0}));
    EXPECT_EQ(writer.size(), 5);
    writer.clear();
    EXPECT_EQ(writer.size(), 0);
}

struct BadValueCase {
    const char* type;
    const char* value;
    Failure kind;
    const char* message;
};

// The range check applies to the parsed value whatever its form, so "0x100" and "$10000" fail on
// range, not syntax. Signed types take decimal only. A days value of 1.1.2160 is about 180 ×
// 365.25 ≈ 65745 days, past the uint16 maximum of 65535. A char type needs a numeric width after
// the colon.
const BadValueCase kBadValues[] = {
    {"uint8", "0x100", Failure::Range, "Value must be within 0...255: 0x100"},
    {"uint8", "256", Failure::Range, "Value must be within 0...255: 256"},
    {"uint8", "-1", Failure::Range, "Value must be within 0...255: -1"},
    {"uint16", "65536", Failure::Range, "Value must be within 0...65535: 65536"},
    {"uint16_be", "$10000", Failure::Range, "Value must be within 0...65535: $10000"},
    {"int8", "128", Failure::Range, "Value must be within -128...127: 128"},
    {"int8", "-129", Failure::Range, "Value must be within -128...127: -129"},
    {"int16", "32768", Failure::Range, "Value must be within -32768...32767: 32768"},
    {"int16", "-32769", Failure::Range, "Value must be within -32768...32767: -32769"},
    {"int16", "0x10", Failure::Syntax, "Not a valid integer: 0x10"},
    {"int8", "", Failure::Syntax, "Not a valid integer: "},
    {"int32", "1.5", Failure::Syntax, "Not a valid integer: 1.5"},
    {"uint8", "G1", Failure::Syntax, "Not a valid integer or hex integerG1"},
    {"uint16", "$", Failure::Syntax, "Not a valid integer or hex integer$"},
    {"date", "2023/01/01", Failure::Syntax, "Date format unknown"},
    {"date", "1.1", Failure::Syntax, "Date format unknown"},
    {"date", "31.02.2023", Failure::Range, "Illegal date"},
    {"date", "31.12.1979", Failure::Range, "Illegal date"},
    {"days", "1.1.2160", Failure::Range, "Illegal date"},
    {"char:3", "H2S4", Failure::DataFormat, "String too long: H2S4"},
    {"float", "1", Failure::DataFormat, "Unknown data type: float"},
    {"char:", "A", Failure::DataFormat, "Unknown data type: char:"},
    {"char:x", "A", Failure::DataFormat, "Unknown data type: char:x"},
};

TEST(BinaryWriter, RefusesBadValuesWithTheirMessage) {
    for (const BadValueCase& c : kBadValues) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        BinaryWriter writer;
        expectFailure([&] { writer.append(c.type, c.value); }, c.kind, c.message);
        // A failed append adds no bytes.
        EXPECT_EQ(writer.size(), 0);
    }
}

} // namespace
