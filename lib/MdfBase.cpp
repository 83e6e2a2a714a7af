/*
 * Turns the parsed INI text into a sensor memory image. mdfToMemory reads the sensor kind and
 * identity numbers from ecmk or irmk, then hands the object to MdfEc or MdfIr, which call back
 * into the protected helpers here. Those helpers compile a section's keys in layout order into
 * bytes. They write each block at a fixed address or at one read from a directory section,
 * followed by two check bytes. A failed read or compilation empties the image before the exception
 * leaves.
 */
#include "MdfBase.h"

#include "BinaryWriter.h"
#include "Crc.h"
#include "Exception.h"
#include "MdfEc.h"
#include "MdfIr.h"
#include "NumberParser.h"
#include "StringUtil.h"

namespace orn {

namespace {

// Every directory section compiles to three bytes: the length, then the address high byte first,
// as kDirectoryLength states.
const TypeKeyname kDirectoryLayout[] = {
    {"uint8", "len"},
    {"uint16_be", "addr"},
    {},
};
const int kDirectoryLength = 3;

// Layout keys are ours, so a malformed one is a fault of the layout table;
// it is reported all the same rather than compiled into something odd.
[[noreturn]] void badLayoutKey(const std::string& key) {
    throw DataFormatException("Bad layout key: " + key);
}

// Only one to three digits pass, so a bound is 0..999 and stoi sees no sign, space or overflow; an
// empty bound, as in "tab:...8", fails.
int layoutIndex(const std::string& key, const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 3) {
        badLayoutKey(key);
    }
    return std::stoi(text);
}

} // namespace

void MdfBase::readMdfFromFile(const std::string& path) {
    try {
        readIniFromFile(path);
    } catch (...) {
        discard();
        throw;
    }
    mdfToMemory();
}

void MdfBase::readMdfFromMemory(const char* text, std::size_t size) {
    try {
        readIniFromMemory(text, size);
    } catch (...) {
        discard();
        throw;
    }
    mdfToMemory();
}

void MdfBase::mdfToMemory() {
    try {
        preAnalyze();
        switch (kind_) {
        case Kind::EcPl:
            MdfEc::compile(*this);
            break;
        case Kind::Ir:
            MdfIr::compile(*this);
            break;
        // Neither ecmk nor irmk exists; the catch below still empties the image before this
        // leaves.
        case Kind::None:
            throw DataFormatException("Unknown MDF format (mk section missing?)");
        }
    } catch (...) {
        memory_ = MdfMemory();
        throw;
    }
}

void MdfBase::discard() {
    memory_ = MdfMemory();
    kind_ = Kind::None;
    mkNumber_ = 0;
    rangeCount_ = 0;
}

void MdfBase::preAnalyze() {
    kind_ = Kind::None;
    mkNumber_ = 0;
    rangeCount_ = 0;
    std::string identity;
    if (hasSection("ecmk")) {
        kind_ = Kind::EcPl;
        identity = "ecmk";
    } else if (hasSection("irmk")) {
        kind_ = Kind::Ir;
        identity = "irmk";
    } else {
        return;
    }
    // Missing keys count as 0. Only the low three bits of styp_gase give the range count: 26 gives
    // 26 & 7 = 2.
    mkNumber_ = NumberParser::parseUint16(getValue(identity, "mknr", "0"));
    rangeCount_ = NumberParser::parseUint8(getValue(identity, "styp_gase", "0")) & 7;
}

void MdfBase::dumpInfo(std::FILE* out) const {
    const char* type = "Unknown";
    if (kind_ == Kind::EcPl) {
        type = "EC/PL";
    } else if (kind_ == Kind::Ir) {
        type = "IR";
    }
    std::fprintf(out, "Sensortype: %s\n", type);
    // mknr 12305 prints as 123-05.
    std::fprintf(out, "MK-Nr.    : %03d-%02d\n", mkMajor(), mkMinor());
    std::fprintf(out, "Ranges    : %d\n", rangeCount_);
}

std::vector<uint8_t> MdfBase::compileSection(const std::string& section,
                                             const TypeKeyname* layout) const {
    if (!hasSection(section)) {
        throw NotFoundException("Section not found: " + section);
    }
    BinaryWriter writer;
    for (const TypeKeyname* entry = layout; entry->type != nullptr; ++entry) {
        const std::string type = entry->type;
        const std::string key = entry->key;
        const std::string::size_type question = key.find('?');
        const std::string::size_type dots = key.find("...");
        // The forms are tried in this order, so a key holding both '?' and "..." is treated as a
        // key with a default.
        if (key == "0") {
            // A reserved field: zero bytes whatever the type.
            writer.append(type, type.compare(0, 5, "char:") == 0 ? "" : "0");
        } else if (question != std::string::npos) {
            writer.append(type,
                          getValue(section, key.substr(0, question), key.substr(question + 1)));
        } else if (dots != std::string::npos) {
            // For "tab:0...8" the last colon before the dots is at 3, giving name "tab" and bounds
            // 0 and 8, so nine values tab:0 to tab:8 in order; a first bound above the last
            // appends nothing.
            const std::string::size_type colon = key.rfind(':', dots);
            if (colon == std::string::npos || colon == 0) {
                badLayoutKey(key);
            }
            const std::string name = key.substr(0, colon);
            const int first = layoutIndex(key, key.substr(colon + 1, dots - colon - 1));
            const int last = layoutIndex(key, key.substr(dots + 3));
            for (int i = first; i <= last; ++i) {
                writer.append(type, getValue(section, indexed(name.c_str(), i)));
            }
        } else {
            writer.append(type, getValue(section, key));
        }
    }
    return writer.bytes();
}

void MdfBase::constructMemory(int size) {
    // From here on each byte may be written only once, so overlapping blocks or directories throw
    // DataException.
    memory_.construct(size, 0);
    memory_.setErrorOnMultipleWrite(true);
}

void MdfBase::blockToMemory(const std::string& section, const std::vector<uint8_t>& data, int addr,
                            int expectedLength) {
    if (expectedLength == 0) {
        return;
    }
    const int length = static_cast<int>(data.size());
    if (length != expectedLength) {
        throw DataFormatException(format("Section %s: Data length = %d, Expected length = %d",
                                         section.c_str(), length, expectedLength));
    }
    // Checked before any byte is written, so a block running past the end writes nothing.
    memory_.checkRange(addr, length + 2);
    // The check is stored low byte first, right after the data; a three-byte directory entry
    // therefore takes five bytes, the spacing MdfEc and MdfIr use.
    const uint16_t check = crc16Orn(data);
    memory_.write(addr, data);
    memory_.write(addr + length, static_cast<uint8_t>(check & 0xFF));   // c1
    memory_.write(addr + length + 1, static_cast<uint8_t>(check >> 8)); // c0
}

void MdfBase::sectionToMemory(const std::string& section, const TypeKeyname* layout, int addr,
                              int expectedLength) {
    // Returning before compileSection lets a section whose entry has zero length be absent from
    // the text.
    if (expectedLength == 0) {
        return;
    }
    blockToMemory(section, compileSection(section, layout), addr, expectedLength);
}

void MdfBase::sectionToMemory(const std::string& section, const TypeKeyname* layout,
                              const std::string& dirSection) {
    const DirEntry dir = readDirectory(dirSection);
    sectionToMemory(section, layout, dir.address, dir.length);
}

MdfBase::DirEntry MdfBase::readDirectory(const std::string& dirSection) const {
    if (!hasSection(dirSection)) {
        throw NotFoundException("Section not found: " + dirSection);
    }
    DirEntry dir;
    dir.length = NumberParser::parseUint8(getValue(dirSection, "len"));
    dir.address = NumberParser::parseUint16(getValue(dirSection, "addr"));
    return dir;
}

void MdfBase::directoryToMemory(const std::string& dirSection, int addr) {
    sectionToMemory(dirSection, kDirectoryLayout, addr, kDirectoryLength);
}

// indexed("ecdirgas", 2) gives "ecdirgas:2".
std::string MdfBase::indexed(const char* name, int index) {
    return format("%s:%d", name, index);
}

} // namespace orn
