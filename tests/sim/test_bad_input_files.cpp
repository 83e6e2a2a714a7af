// Bad files from the user: image files that are missing, short, too long or
// not files at all, broken memory descriptions, paths too long for their
// fields, and device images saved where they cannot be written. Each must
// give a clear message and lose nothing that was there before.
#include "LogCapture.h"
#include "SimEepLoader.h"
#include "SimI2C.h"
#include "SimOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
    ASSERT_TRUE(out.good()) << path;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the working directory, sorted.
std::vector<std::string> Listing() {
    std::vector<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

Bytes Pattern(size_t n, unsigned char seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)(seed + i * 7);
    return b;
}

// A fresh working directory (the loader looks for EEPROMs/ there), fresh
// memories and options.
class BadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
        char tmpl[] = "/tmp/k730_badfiles_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        SimResetOptions();
        sim_i2c_create_devices();
        const SimResource* r = SimFindResource("eep_int_non_smart.bin");
        ASSERT_NE(r, nullptr);
        builtin_.assign(r->data, r->data + r->size);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(old_cwd_), 0);
        std::string cmd = "chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        sim_i2c_bus.detachAll();
    }
    Bytes Area(unsigned at, unsigned n) const {
        return Bytes(eep_int->data() + at, eep_int->data() + at + n);
    }
    Bytes Builtin(unsigned at, unsigned n) const {
        return Bytes(builtin_.begin() + at, builtin_.begin() + at + n);
    }

    std::string dir_;
    char old_cwd_[4096];
    Bytes builtin_;
    LogCapture log_;
};

// ---- images at power-on ---------------------------------------------------------

TEST_F(BadFiles, SensorImagesThatCannotBeUsedAreNamedAndLeaveTheAreaAsItWas) {
    ASSERT_EQ(mkdir("adir", 0777), 0);
    WriteFile("short.bin", Pattern(100, 1));
    WriteFile("long.bin", Pattern(4096, 2));
    WriteFile("broken.mdf", Bytes{'[', 'e', 'c', 'm', 'k', ']', '\n', 'x', '\n'});
    struct Case {
        const char* path;
        const char* message; // on standard error and in the log; empty: none
        unsigned loaded;     // bytes of the file that land at 4096
    };
    const Case cases[] = {
        {"missing.bin", "EC1 image missing.bin: not found, or not a regular file", 0},
        {"adir", "EC1 image adir: not found, or not a regular file", 0},
        {"short.bin",
         "EC1 image short.bin: only 100 of 2048 bytes; the rest keeps its earlier "
         "contents",
         100},
        // Only the sensor's area is filled; the rest of the file is ignored.
        {"long.bin", "", 2048},
        {"broken.mdf", "Error converting mdf->bin: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sim_i2c_create_devices();
        SimResetOptions();
        std::strcpy(sim_options.ec1_image, c.path);
        log_.text.clear();
        testing::internal::CaptureStderr();
        SimLoadEeproms();
        std::string err = testing::internal::GetCapturedStderr();
        if (*c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        Bytes file = c.loaded ? ReadFile(c.path) : Bytes{};
        Bytes want = Builtin(4096, 2048);
        std::copy(file.begin(), file.begin() + std::min<size_t>(c.loaded, file.size()),
                  want.begin());
        EXPECT_EQ(Area(4096, 2048), want);
        // Nothing outside the sensor's area changed.
        EXPECT_EQ(Area(0, 4096), Builtin(0, 4096));
        EXPECT_EQ(Area(6144, 32768 - 6144), Builtin(6144, 32768 - 6144));
    }
}

TEST_F(BadFiles, AShortDeviceImageIsNamed) {
    ASSERT_EQ(mkdir("EEPROMs", 0777), 0);
    WriteFile("EEPROMs/eep_int_non_smart.bin", Pattern(1000, 3));
    testing::internal::CaptureStderr();
    SimLoadEeproms();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("EEP Int1 image EEPROMs/eep_int_non_smart.bin: only 1000 of 32768 bytes"),
              std::string::npos)
        << err;
    EXPECT_TRUE(log_.contains("only 1000 of 32768 bytes")) << log_.text;
    EXPECT_EQ(Area(0, 1000), Pattern(1000, 3));
}

// Parses a command line from fresh options; what it printed.
std::string ParseQuietly(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    SimResetOptions();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(SimParseCmdline((int)argv.size(), argv.data()));
    return testing::internal::GetCapturedStdout();
}

TEST(BadPaths, PathsBeyondTheirFieldAreRefusedAndKeepTheOldOnes) {
    const std::string at_limit(SIM_PATH_MAX - 1, 'a');
    const std::string too_long(SIM_PATH_MAX, 'b');
    struct Case {
        const char* option;
        char* field;
    };
    const Case cases[] = {
        {"-ec1", sim_options.ec1_image}, {"-ec2", sim_options.ec2_image},
        {"-pid", sim_options.ec2_image}, {"-ec3", sim_options.ec3_image},
        {"-cc", sim_options.cc_image},   {"-ir", sim_options.ir_image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        std::string out = ParseQuietly({"k730sim", c.option, at_limit, c.option, too_long});
        EXPECT_EQ(std::string(c.field), at_limit);
        EXPECT_NE(out.find(std::string(c.option) + ": path too long (at most 255 characters)"),
                  std::string::npos)
            << out;
    }

    // The same from an INI file.
    char name[] = "/tmp/k730_badpath_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    std::string text = "[EEP/Nonsmart]\nEC1Overlay = " + too_long + "\nEC2Overlay = ok.bin\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    SimResetOptions();
    std::strcpy(sim_options.ec1_image, "old.bin");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SimParseIni(name), 0);
    std::string out = testing::internal::GetCapturedStdout();
    unlink(name);
    EXPECT_STREQ(sim_options.ec1_image, "old.bin");
    EXPECT_STREQ(sim_options.ec2_image, "ok.bin");
    EXPECT_NE(out.find("EC1 overlay: path too long (at most 255 characters)"), std::string::npos)
        << out;
}

TEST(BadPaths, AnIniFileThatIsNoRegularFileIsRefused) {
    // A pipe no one writes to would block the start-up for ever.
    const std::string fifo = testing::TempDir() + "k730_ini_fifo_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& ini : {std::string("/dev/zero"), fifo}) {
        EXPECT_EQ(ParseQuietly({"k730sim", "-ini", ini, "-uk"}),
                  "Not a regular file\nFailed to open ini file " + ini + "\n");
        EXPECT_EQ(sim_options.language, 1); // the options after it still count
    }
    unlink(fifo.c_str());
}

// ---- saving the device memory ---------------------------------------------------

TEST_F(BadFiles, SavingWhereItCannotBeWrittenKeepsWhatWasThere) {
    eep_int->loadFromMemory(builtin_.data(), 0, (unsigned)builtin_.size());
    const Bytes old = Pattern(500, 9);
    WriteFile("old.bin", old);
    ASSERT_EQ(mkdir("adir", 0777), 0);
    ASSERT_EQ(mkfifo("apipe", 0666), 0);
    struct Case {
        const char* path;
        const char* keeps; // a file that must stay as it was, or null
    };
    const Case cases[] = {
        {"no/such/dir/x.bin", nullptr},
        {"/proc/self/k730.bin", nullptr}, // no file can be made there, not even by root
        {"adir", nullptr},                // a directory is not replaced by a file
        {"apipe", nullptr},               // nor is a pipe or a device
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(eep_int->saveToFile(c.path), -1);
    }
    struct stat st;
    ASSERT_EQ(stat("adir", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(stat("apipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A full disk, brought about by a file size limit: the write fails half-way.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int rc = eep_int->saveToFile("old.bin");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(ReadFile("old.bin"), old);

    // A read-only directory (root may write anyway, so only checked for others).
    ASSERT_EQ(mkdir("ro", 0777), 0);
    WriteFile("ro/old.bin", old);
    ASSERT_EQ(chmod("ro", 0555), 0);
    if (geteuid() != 0) {
        EXPECT_EQ(eep_int->saveToFile("ro/old.bin"), -1);
        EXPECT_EQ(ReadFile("ro/old.bin"), old);
    }
    ASSERT_EQ(chmod("ro", 0777), 0);

    // Nothing half-written is left behind, and a file that happens to carry
    // the name of a temporary file is not touched.
    const Bytes unrelated = Pattern(10, 4);
    WriteFile("new.bin.tmp", unrelated);
    EXPECT_EQ(eep_int->saveToFile("new.bin"), 0);
    EXPECT_EQ(ReadFile("new.bin"), builtin_);
    EXPECT_EQ(ReadFile("new.bin.tmp"), unrelated);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"adir", "apipe", "new.bin", "new.bin.tmp",
                                                   "old.bin", "ro"}));
}

} // namespace
