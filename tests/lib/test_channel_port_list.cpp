/*
 * Tests dict_compare, the ordering that compares digit runs by value, and SerialPortList, which
 * builds its port list from a tty class tree and a device directory and sorts it with that order.
 * The fixture builds a small fake tree in a temporary directory, so each entry's device folder,
 * type file and device node can be set per test. A last test runs against the real system and
 * checks only that the result agrees with itself.
 */
#include "DictCompare.h"
#include "SerialPortList.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testprint::PrintText;

// Only the sign of a comparison is defined, so it is reduced to -1, 0 or 1 before being checked.
int sign(int value) {
    return (value > 0) - (value < 0);
}

struct CompareCase {
    const char* a;
    const char* b;
    int order;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    PrintText(c.a, os);
    *os << " vs ";
    PrintText(c.b, os);
}

class DictCompareTest : public ::testing::TestWithParam<CompareCase> {};

// Swapping the arguments must flip the sign, which makes every pair a check in both directions.
TEST_P(DictCompareTest, OrdersBothWays) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(sign(orn::dict_compare(c.a, c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(orn::dict_compare(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
}

// Digit runs compare by value, so COM2 comes before COM10, and a name with no digits comes before
// the same name with digits. "/dev/ttyS10" comes before "/dev/ttyUSB0" because S and U differ
// before any number is reached.
INSTANTIATE_TEST_SUITE_P(Pairs, DictCompareTest,
                         ::testing::Values(CompareCase{"COM2", "COM10", -1},
                                           CompareCase{"COM1", "COM2", -1},
                                           CompareCase{"COM10", "COM11", -1},
                                           CompareCase{"COM3", "COM3", 0},
                                           CompareCase{"COM", "COM1", -1},
                                           // The part before the digits decides first.
                                           CompareCase{"COM10", "LPT1", -1},
                                           CompareCase{"/dev/ttyS10", "/dev/ttyUSB0", -1},
                                           CompareCase{"/dev/ttyACM0", "/dev/ttyS0", -1}));

TEST(DictCompareTest, SortsPortNamesByNumber) {
    std::vector<std::string> names = {"COM10", "COM2", "COM20", "COM1", "COM11"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return orn::dict_compare(a, b) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM10", "COM11", "COM20"}));
}

// A small /sys/class/tty and /dev: what the kernel shows for UARTs, USB adapters,
// empty UART slots and virtual terminals.
class SerialPortListTest : public ::testing::Test {
protected:
    // Each pid digit becomes a letter, so pid 305 gives "dae". The listed paths then hold no
    // digits before the device name that could change their order. remove_all clears anything left
    // by an earlier run with the same pid.
    void SetUp() override {
        // Digits before the device names would take part in the order; keep them out.
        std::string tag;
        for (char digit : std::to_string(::getpid())) {
            tag += static_cast<char>('a' + (digit - '0'));
        }
        root_ = fs::temp_directory_path() / ("port_list_" + tag);
        fs::remove_all(root_);
        fs::create_directories(classDir());
        fs::create_directories(devDir());
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string classDir() const { return (root_ / "class").string(); }
    std::string devDir() const { return (root_ / "dev").string(); }

    // A tty entry: `type` is the UART type text, or null when the entry has none.
    void addTty(const std::string& name, bool hasDevice, const char* type, bool hasNode = true) {
        fs::path entry = fs::path(classDir()) / name;
        fs::create_directories(entry);
        if (hasDevice) {
            fs::create_directories(entry / "device");
        }
        if (type != nullptr) {
            std::ofstream(entry / "type") << type << "\n";
        }
        if (hasNode) {
            std::ofstream(fs::path(devDir()) / name);
        }
    }

    std::string node(const std::string& name) const { return (fs::path(devDir()) / name).string(); }

    fs::path root_;
};

// ttyS1 is left out for its type 0, ttyS3 for having no node, and tty1 and ptmx for having no
// device folder. ttyUSB0 and ttyACM0 count even without a type file, and the rest are sorted by
// name.
TEST_F(SerialPortListTest, ListsDeviceBackedPortsInNameOrder) {
    addTty("ttyS10", true, "4");
    addTty("ttyS2", true, "4");
    addTty("ttyS0", true, "4");
    addTty("ttyS1", true, "0"); // slot without a chip
    addTty("ttyS3", true, "4", false);
    addTty("ttyUSB0", true, nullptr);
    addTty("ttyACM0", true, nullptr);
    addTty("tty1", false, nullptr); // virtual console
    addTty("ptmx", false, nullptr);

    orn::SerialPortList list;
    list.refresh(classDir(), devDir());

    std::vector<std::string> expected = {node("ttyACM0"), node("ttyS0"), node("ttyS2"),
                                         node("ttyS10"), node("ttyUSB0")};
    EXPECT_EQ(list.names(), expected);
    ASSERT_EQ(list.ports().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // name is the full node path, while device must at least end in the same entry name.
        EXPECT_EQ(list.ports()[i].name, expected[i]);
        EXPECT_EQ(fs::path(list.ports()[i].device).filename(), fs::path(expected[i]).filename());
    }

    // A refresh starts over rather than adding to what was there.
    fs::remove_all(fs::path(classDir()) / "ttyUSB0");
    list.refresh(classDir(), devDir());
    expected.pop_back();
    EXPECT_EQ(list.names(), expected);
    EXPECT_EQ(list.ports().size(), expected.size());
}

// A class directory that is not there gives empty lists rather than an error.
TEST_F(SerialPortListTest, MissingTreeGivesEmptyList) {
    orn::SerialPortList list;
    list.refresh((root_ / "nowhere").string(), devDir());
    EXPECT_TRUE(list.names().empty());
    EXPECT_TRUE(list.ports().empty());
}

// The real system may have no serial ports at all, so only consistency is checked: one port per
// name, every name existing, and the names in dict_compare order.
TEST(SerialPortListSystemTest, ListsExistingDevicesSorted) {
    orn::SerialPortList list;
    list.refresh();
    EXPECT_EQ(list.names().size(), list.ports().size());
    for (const std::string& name : list.names()) {
        EXPECT_TRUE(fs::exists(name)) << name;
    }
    EXPECT_TRUE(std::is_sorted(
        list.names().begin(), list.names().end(),
        [](const std::string& a, const std::string& b) { return orn::dict_compare(a, b) < 0; }));
}

} // namespace
