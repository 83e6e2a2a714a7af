#pragma once

#include "IniFile.h"
#include "MdfMemory.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orn {

// One entry of a section layout: the type (see BinaryWriter) and the key it
// takes its value from. A layout is an array ended by an entry without type.
//
// Key forms: "name" (that key), "0" (the constant 0 of the type),
// "name?default" (the key, or the default text when the key is absent),
// "name:3" (the key spelled so) and "name:a...b" (name:a, ..., name:b in order).
struct TypeKeyname {
    const char* type;
    const char* key;
};

// A sensor memory description: an INI text naming every stored parameter,
// compiled into the byte image the sensor's memory holds (blocks each
// followed by their check bytes c1, c0, directory entries pointing at them,
// mirrored copies). The kind of sensor is recognised from the identity
// section: "ecmk" for electrochemical and catalytic sensors, "irmk" for
// infrared ones.
//
// Failures throw exceptions derived from orn::Exception. After a failed
// read or compilation the image is empty, so neither a half-built image nor
// that of an earlier text is used by mistake.
class MdfBase : public IniFile {
public:
    enum class Kind { None = 0, EcPl = 1, Ir = 2 };

    // Reads the text and compiles it (mdfToMemory).
    void readMdfFromFile(const std::string& path);
    void readMdfFromMemory(const char* text, std::size_t size);

    // Compiles the text read so far into the image.
    void mdfToMemory();

    const MdfMemory& memory() const { return memory_; }

    Kind kind() const { return kind_; }
    int mkNumber() const { return mkNumber_; }
    int mkMajor() const { return mkNumber_ / 100; }
    int mkMinor() const { return mkNumber_ % 100; }
    int rangeCount() const { return rangeCount_; }

    // Sensor type, MK number and number of ranges, one per line.
    void dumpInfo(std::FILE* out) const;

    // The section's values in layout order. Throws NotFoundException for a
    // missing section or key.
    std::vector<uint8_t> compileSection(const std::string& section,
                                        const TypeKeyname* layout) const;

protected:
    // Where a directory section points: block length without check bytes, address.
    struct DirEntry {
        int length;
        int address;
    };

    // A fresh zero-filled image of the given size that refuses to write any byte twice.
    void constructMemory(int size);
    MdfMemory& image() { return memory_; }

    // Writes data and its check bytes at addr; the data must have the expected
    // length. Nothing is written when the expected length is 0.
    void blockToMemory(const std::string& section, const std::vector<uint8_t>& data, int addr,
                       int expectedLength);
    // Compiles and writes a section unless the expected length is 0; a block
    // that is skipped need not exist in the text.
    void sectionToMemory(const std::string& section, const TypeKeyname* layout, int addr,
                         int expectedLength);
    // The same, with address and length taken from a directory section.
    void sectionToMemory(const std::string& section, const TypeKeyname* layout,
                         const std::string& dirSection);

    DirEntry readDirectory(const std::string& dirSection) const;
    // Writes the directory entry (length, address high byte first) with its check at addr.
    void directoryToMemory(const std::string& dirSection, int addr);

    // "name:index".
    static std::string indexed(const char* name, int index);

private:
    friend class MdfEc;
    friend class MdfIr;

    void preAnalyze();
    // Forgets image and identity, so that a failed read leaves nothing behind.
    void discard();

    MdfMemory memory_;
    Kind kind_ = Kind::None;
    int mkNumber_ = 0;
    int rangeCount_ = 0;
};

} // namespace orn
