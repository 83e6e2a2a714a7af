// Fuzz harness for the simulator's command line, with the INI file that
// -ini names. It takes one input and checks what must hold whatever it is.
#pragma once

#include "FuzzCheck.h"
#include "SimOptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace k730fuzz {

// ---- command line ------------------------------------------------------------------

// The INI file that -ini names: the fuzz input's text after a form feed.
class IniScratchFile {
public:
    IniScratchFile() {
        char name[] = "/tmp/k730fuzz-ini-XXXXXX";
        int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
            path_ = name;
        }
    }
    ~IniScratchFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    const std::string& write(const char* text, size_t n) {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        K730_FUZZ_CHECK(f != nullptr, "cannot write %s", path_.c_str());
        std::fwrite(text, 1, n, f);
        std::fclose(f);
        return path_;
    }

private:
    std::string path_;
};

// Words of the command line separated by line feeds; after a form feed the
// content of the file every -ini argument names.
inline int CmdlineFuzzOne(const uint8_t* data, size_t size) {
    static IniScratchFile scratch;
    const char* text = reinterpret_cast<const char*>(data);
    const char* ff = static_cast<const char*>(std::memchr(text, '\f', size));
    size_t words_end = ff ? (size_t)(ff - text) : size;
    std::vector<std::string> words{"k730sim"};
    std::string word;
    for (size_t i = 0; i < words_end; i++) {
        if (text[i] == '\n') {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(text[i]);
        }
    }
    if (!word.empty())
        words.push_back(word);
    if (words.size() > 64)
        words.resize(64);
    const std::string ini = ff ? scratch.write(ff + 1, size - words_end - 1) : scratch.write("", 0);
    for (size_t i = 1; i + 1 < words.size(); i++)
        if (words[i] == "-ini")
            words[i + 1] = ini;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    SimResetOptions();
    SimParseCmdline((int)words.size(), argv.data());
    for (const char* field : {sim_options.ec1_image, sim_options.ec2_image, sim_options.ec3_image,
                              sim_options.cc_image, sim_options.ir_image})
        K730_FUZZ_CHECK(std::memchr(field, 0, SIM_PATH_MAX) != nullptr, "path not terminated");
    K730_FUZZ_CHECK(sim_options.language >= 0 && sim_options.language <= 7, "language %d",
                    (int)sim_options.language);
    return 0;
}

} // namespace k730fuzz
