// Replays the fuzz targets' seed inputs and every input a fuzzer once found
// failing (fuzz/regressions/<target>/) through the same harnesses, so the
// properties they check hold in the ordinary build too.
#include "../../fuzz/ComHarness.h"
#include "../../fuzz/CmdlineHarness.h"
#include "../../fuzz/ConsoleHarness.h"
#include "../../fuzz/LibHarness.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Harness = int (*)(const uint8_t*, size_t);

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        ::closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string FuzzDir() {
    const char* tests = std::getenv("K730_TEST_DATA");
    return std::string(tests ? tests : "tests") + "/../fuzz";
}

// Every saved input of the target runs through its harness; a broken
// property aborts the test with the harness's message.
void Replay(const char* target, Harness harness) {
    std::vector<std::string> inputs = FilesIn(FuzzDir() + "/corpus/" + target);
    ASSERT_FALSE(inputs.empty()) << "no seed inputs for " << target;
    for (const std::string& f : FilesIn(FuzzDir() + "/regressions/" + target))
        inputs.push_back(f);
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

TEST(FuzzInputs, SerialProtocol) {
    Replay("com", k730fuzz::ComFuzzOne);
}
TEST(FuzzInputs, IniReader) {
    Replay("ini", k730fuzz::IniFuzzOne);
}
TEST(FuzzInputs, MemoryDescriptions) {
    Replay("mdf", k730fuzz::MdfFuzzOne);
}
TEST(FuzzInputs, CommandLine) {
    Replay("cmdline", k730fuzz::CmdlineFuzzOne);
}
TEST(FuzzInputs, ConsoleLines) {
    Replay("console", k730fuzz::ConsoleFuzzOne);
}

} // namespace
