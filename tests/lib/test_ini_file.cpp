/*
 * Tests orn::IniFile, which parses INI text from memory or from a file. The format has bracketed
 * sections, key = value lines, ";" and "#" comments, LF, CR LF or lone CR line ends, and a
 * 998-character line limit. The IniFileSample fixture parses kSample before each test, and the
 * tests then query, add to or re-read that content. A read that fails throws a SyntaxException or
 * ExistsException, whose message carries the line number, and keeps the previous content. A read
 * that succeeds replaces all of it. File reading adds its own errors for a missing path or a
 * non-regular file.
 */
#include "Exception.h"
#include "IniFile.h"

#include "PrintText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

using orn::IniFile;

// Compile-time check that IniFile has a virtual destructor, so destroying a derived object through
// an IniFile pointer runs the derived destructor.
static_assert(std::has_virtual_destructor<IniFile>::value, "IniFile is meant to be derived from");

// Passes an explicit size, so the text need not end in a null byte.
void read(IniFile& ini, const std::string& text) {
    ini.readIniFromMemory(text.data(), text.size());
}

// Covers several forms in one text: a comment before any section, a trailing comment, an indented
// key, tabs around '=', spaces inside the brackets, an empty value, all three line ends and a last
// line with no line end.
const char* const kSample = "; sensor description\n"
                            "[ecmk]\n"
                            "version = 1   ; trailing comment\n"
                            "  gasstr=CO\n"
                            "# whole-line comment\n"
                            "\n"
                            "[ ecgas:0 ]\r\n"
                            "ga\t=\t56\r\n"
                            "empty =\r"
                            "mbe_act = 300\r"
                            "[eclt]\n"
                            "srnr = 0x1234";

class IniFileSample : public ::testing::Test {
protected:
    void SetUp() override { read(ini, kSample); }
    IniFile ini;
};

TEST_F(IniFileSample, ReadsSectionsKeysAndValues) {
    EXPECT_EQ(ini.getValue("ecmk", "version"), "1");
    EXPECT_EQ(ini.getValue("ecmk", "gasstr"), "CO");
    EXPECT_EQ(ini.getValue("ecgas:0", "ga"), "56");
    EXPECT_EQ(ini.getValue("ecgas:0", "empty"), "");
    EXPECT_EQ(ini.getValue("ecgas:0", "mbe_act"), "300");
    EXPECT_EQ(ini.getValue("eclt", "srnr"), "0x1234"); // last line without line end
}

TEST_F(IniFileSample, ListsNamesInOrder) {
    // Names come back sorted, not in file order: the file gives ecmk, ecgas:0, eclt.
    EXPECT_EQ(ini.getSectionNamesN(), (std::vector<std::string>{"ecgas:0", "eclt", "ecmk"}));
    EXPECT_EQ(ini.getEntryNamesN("ecgas:0"), (std::vector<std::string>{"empty", "ga", "mbe_act"}));
    // An unknown section throws instead of giving an empty list.
    EXPECT_THROW(ini.getEntryNamesN("nope"), orn::NotFoundException);
}

TEST_F(IniFileSample, AnswersPresenceQueries) {
    EXPECT_TRUE(ini.hasSection("ecmk"));
    EXPECT_FALSE(ini.hasSection("ECMK")); // names are exact
    // Matching is whole-name, so "ecgas" does not find "ecgas:0".
    EXPECT_FALSE(ini.hasSection("ecgas"));
    EXPECT_TRUE(ini.hasValue("ecmk", "version"));
    EXPECT_FALSE(ini.hasValue("ecmk", "ga"));
    EXPECT_FALSE(ini.hasValue("nope", "version"));
}

TEST_F(IniFileSample, MissingEntriesThrowOrGiveTheDefault) {
    // With a third argument getValue returns that default for a missing section or key. Without
    // it, the same miss throws NotFoundException, as the next two blocks check.
    EXPECT_EQ(ini.getValue("ecmk", "mknr", "0"), "0");
    EXPECT_EQ(ini.getValue("nope", "version", "d"), "d");
    EXPECT_EQ(ini.getValue("ecmk", "version", "d"), "1");
    try {
        ini.getValue("nope", "version");
        ADD_FAILURE() << "missing section accepted";
    } catch (const orn::NotFoundException& e) {
        EXPECT_EQ(e.message(), "Section not found: nope");
    }
    try {
        ini.getValue("ecmk", "mknr");
        ADD_FAILURE() << "missing key accepted";
    } catch (const orn::NotFoundException& e) {
        EXPECT_EQ(e.message(), "Key not found in section ecmk: mknr");
    }
}

TEST_F(IniFileSample, AddValueCreatesAndReplaces) {
    // addValue creates a missing section and overwrites an existing key.
    ini.addValue("new", "k", "v");
    ini.addValue("ecmk", "version", "2");
    EXPECT_EQ(ini.getValue("new", "k"), "v");
    EXPECT_EQ(ini.getValue("ecmk", "version"), "2");
}

TEST_F(IniFileSample, FailedReadKeepsThePreviousContent) {
    EXPECT_THROW(read(ini, "[a]\nx=1\n[b\n"), orn::SyntaxException);
    EXPECT_FALSE(ini.hasSection("a"));
    EXPECT_EQ(ini.getValue("ecmk", "version"), "1");
}

TEST_F(IniFileSample, SuccessfulReadReplacesTheContent) {
    read(ini, "[other]\nk=v\n");
    EXPECT_EQ(ini.getSectionNamesN(), std::vector<std::string>{"other"});
}

using testprint::PrintText;

struct BadTextCase {
    const char* text;
    // Picks which of the two exceptions the case expects.
    bool exists; // ExistsException, else SyntaxException
    const char* message;
};

// Lets googletest show each case by its text, printed through PrintText.
void PrintTo(const BadTextCase& c, std::ostream* os) {
    PrintText(c.text, os);
}

class IniFileBadTextTest : public ::testing::TestWithParam<BadTextCase> {};

// Both exception types are caught, and the exists flag then checks that the right one came. Any
// other exception escapes and fails the test.
TEST_P(IniFileBadTextTest, ReportsTheLine) {
    const BadTextCase& c = GetParam();
    IniFile ini;
    try {
        read(ini, c.text);
        ADD_FAILURE() << "accepted: " << c.text;
    } catch (const orn::ExistsException& e) {
        EXPECT_TRUE(c.exists);
        EXPECT_EQ(e.message(), c.message);
    } catch (const orn::SyntaxException& e) {
        EXPECT_FALSE(c.exists);
        EXPECT_EQ(e.message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileBadTextTest,
    ::testing::Values(
        BadTextCase{"[s]\na=b=c\n", false,
                    "Parse error in line 2: Expected exactly one '=' in key = value"},
        BadTextCase{"[s]\n\n\njustaword\n", false,
                    "Parse error in line 4: Expected exactly one '=' in key = value"},
        BadTextCase{"[sec\n", false, "Parse error in line 1: ] expected"},
        BadTextCase{"[s]\n[sec] x\n", false, "Parse error in line 2: ] expected"},
        BadTextCase{"[\n", false, "Parse error in line 1: ] expected"},
        BadTextCase{"[s]\n[  ]\n", false, "Parse error in line 2: Empty section name"},
        BadTextCase{"[s]\n = v\n", false, "Parse error in line 2: Empty key"},
        BadTextCase{"; header\nk = v\n", false,
                    "Parse error in line 2: Cannot put value into unnamed section"},
        BadTextCase{"[a]\nk=v\n[b]\n[a]\n", true, "Parse error in line 4: Section exists: a"},
        // CR LF is one line end, a lone CR is another.
        BadTextCase{"[s]\r\nk=v\r\nbad\r\n", false,
                    "Parse error in line 3: Expected exactly one '=' in key = value"},
        BadTextCase{"[s]\rk=v\r\rbad", false,
                    "Parse error in line 4: Expected exactly one '=' in key = value"}));

TEST(IniFileTest, CommentHidesEqualsSignsAndBrackets) {
    IniFile ini;
    // Comment text is cut off before '=' signs and brackets are checked, so neither "[not a
    // section]" nor "a=b" counts.
    read(ini, "[s] ; [not a section]\nk = v ; a=b\nurl = x # y=z\n");
    EXPECT_EQ(ini.getValue("s", "k"), "v");
    EXPECT_EQ(ini.getValue("s", "url"), "x");
}

TEST(IniFileTest, LinesOf999CharactersAreTooLong) {
    const std::string head = "[s]\nk=";
    // The second line is "k=" plus 996 'v's, 998 characters in all, which is the longest line
    // accepted.
    const std::string longest = head + std::string(998 - 2, 'v') + "\n"; // 998 characters
    IniFile ini;
    EXPECT_NO_THROW(read(ini, longest));
    EXPECT_EQ(ini.getValue("s", "k").size(), 996u);

    // Length counts before comments are removed.
    const std::string tooLong = "[s]\n;" + std::string(998, 'c') + "\n";
    try {
        read(ini, tooLong);
        ADD_FAILURE() << "999-character line accepted";
    } catch (const orn::SyntaxException& e) {
        EXPECT_EQ(e.message(), "Parse error in line 2: Line too long");
    }
}

TEST(IniFileTest, EmptyTextGivesNoSections) {
    IniFile ini;
    // Empty text gives no sections, and a header with no entries still creates its section.
    read(ini, "");
    EXPECT_TRUE(ini.getSectionNamesN().empty());
    read(ini, "[only]\n");
    EXPECT_TRUE(ini.hasSection("only"));
    EXPECT_TRUE(ini.getEntryNamesN("only").empty());
}

TEST(IniFileTest, ReadsOnlyTheGivenSize) {
    const char text[] = "[s]\nk=v\nbroken";
    IniFile ini;
    // sizeof includes the null byte, so 15 - 1 - 6 = 8 bytes, which is exactly "[s]\nk=v\n". If
    // "broken" were parsed, the read would throw.
    ini.readIniFromMemory(text, sizeof text - 1 - 6);
    EXPECT_EQ(ini.getValue("s", "k"), "v");
}

class IniFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp creates a unique file from the pattern. The descriptor is closed because the
        // tests write through std::ofstream by path, and TearDown deletes the file.
        char pattern[] = "/tmp/ini_file_test_XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_NE(fd, -1);
        close(fd);
        path = pattern;
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(IniFileOnDisk, ReadsAFile) {
    // The temporary ofstream is flushed and closed at the end of this statement, before the file
    // is read.
    std::ofstream(path) << "[EEP/Nonsmart]\nEC1Overlay = sensors/co.mdf\n";
    IniFile ini;
    ini.readIniFromFile(path);
    EXPECT_EQ(ini.getValue("EEP/Nonsmart", "EC1Overlay"), "sensors/co.mdf");
}

TEST_F(IniFileOnDisk, MissingFileIsAReadError) {
    // Deletes the file, so the path no longer exists when it is read.
    std::remove(path.c_str());
    IniFile ini;
    try {
        ini.readIniFromFile(path);
        ADD_FAILURE() << "missing file accepted";
    } catch (const orn::Exception& e) {
        EXPECT_EQ(e.message(), "Read error");
    }
}

TEST(IniFileTest, DirectoryIsNotARegularFile) {
    IniFile ini;
    try {
        // /tmp exists but is a directory, which is rejected with its own message.
        ini.readIniFromFile("/tmp");
        ADD_FAILURE() << "directory accepted";
    } catch (const orn::Exception& e) {
        EXPECT_EQ(e.message(), "Not a regular file");
    }
}

TEST_F(IniFileOnDisk, ParseErrorsInFilesCarryTheLine) {
    std::ofstream(path) << "[a]\nx=1\nx==2\n";
    IniFile ini;
    try {
        ini.readIniFromFile(path);
        ADD_FAILURE() << "bad file accepted";
    } catch (const orn::SyntaxException& e) {
        EXPECT_EQ(e.message(), "Parse error in line 3: Expected exactly one '=' in key = value");
    }
}

} // namespace
