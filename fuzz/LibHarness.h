// Fuzz harnesses for the support library's text readers: INI files and
// memory description files. Each takes one input and checks what must hold
// whatever the input is.
#pragma once

#include "Exception.h"
#include "FuzzCheck.h"
#include "IniFile.h"
#include "MdfBase.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace k730fuzz {

// ---- INI files -------------------------------------------------------------------

// A text that reads without error writes back to a text that reads the same.
inline int IniFuzzOne(const uint8_t* data, size_t size) {
    orn::IniFile ini;
    try {
        ini.readIniFromMemory(reinterpret_cast<const char*>(data), size);
    } catch (const orn::Exception& e) {
        K730_FUZZ_CHECK(std::strncmp(e.what(), "Parse error in line ", 20) == 0,
                        "unexpected message: %s", e.what());
        K730_FUZZ_CHECK(ini.getSectionNamesN().empty(), "a failed read left sections");
        return 0;
    }
    std::string text;
    for (const std::string& s : ini.getSectionNamesN()) {
        K730_FUZZ_CHECK(s.find_first_of("\r\n") == std::string::npos, "line end in a name");
        text += "[" + s + "]\n";
        for (const std::string& k : ini.getEntryNamesN(s))
            text += k + "=" + ini.getValue(s, k) + "\n";
    }
    orn::IniFile again;
    again.readIniFromMemory(text.data(), text.size());
    K730_FUZZ_CHECK(again.getSectionNamesN() == ini.getSectionNamesN(), "sections differ");
    for (const std::string& s : ini.getSectionNamesN())
        for (const std::string& k : ini.getEntryNamesN(s))
            K730_FUZZ_CHECK(again.getValue(s, k) == ini.getValue(s, k), "value of %s differs",
                            k.c_str());
    return 0;
}

// ---- memory description files ------------------------------------------------------

// Either a whole image of one of the known sizes, or a library exception and
// no image at all.
inline int MdfFuzzOne(const uint8_t* data, size_t size) {
    orn::MdfBase mdf;
    try {
        mdf.readMdfFromMemory(reinterpret_cast<const char*>(data), size);
    } catch (const orn::Exception&) {
        K730_FUZZ_CHECK(mdf.memory().size() == 0, "failed compilation left %d bytes",
                        mdf.memory().size());
        return 0;
    }
    const int n = mdf.memory().size();
    K730_FUZZ_CHECK(n == 256 || n == 1024 || n == 4096 || n == 32768, "image of %d bytes", n);
    K730_FUZZ_CHECK(mdf.kind() != orn::MdfBase::Kind::None, "image without a sensor kind");
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink)
        mdf.dumpInfo(sink);
    return 0;
}

} // namespace k730fuzz
