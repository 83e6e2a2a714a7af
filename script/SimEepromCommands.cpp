/*
 * Registers two memory commands. save-eeprom writes one of the two EEPROM images to a file.
 * sensor-patch parses its numbers through ParseNumber and hands them to sim_sensor_patch, which
 * fills either an error or a result text. Each handler returns false with a message in `error`, or
 * true after one line on `out`.
 */
#include "SimEepromCommands.h"

#include "AtomicFile.h"
#include "Exception.h"
#include "NumberParser.h"
#include "SimConsole.h"
#include "SimI2C.h"
#include "SimSensorPatch.h"

#include <string>
#include <vector>

namespace {

// parseInt32 throws on anything that is not a 32-bit integer. That, or a value outside [min, max]
// with both ends included, gives false, and *v may already be overwritten when only the range
// check fails.
bool ParseNumber(const std::string& text, long min, long max, long* v) {
    try {
        *v = orn::NumberParser::parseInt32(text);
    } catch (const orn::Exception&) {
        return false;
    }
    return *v >= min && *v <= max;
}

bool PatchSensorRecord(const std::vector<std::string>& a, std::ostream& out, std::string& error) {
    // Needs the sensor name, DIR, OFFSET and at least one byte, so "sensor-patch ec1 3 0" alone is
    // refused.
    if (a.size() < 5) {
        error = "Usage: sensor-patch ec1|ec2|ec3|pl DIR OFFSET BYTE...";
        return false;
    }
    long dir, offset;
    if (!ParseNumber(a[2], 0, 1021, &dir) || !ParseNumber(a[3], 0, 255, &offset)) {
        error = "sensor-patch: directory entry 0 to 1021 and offset 0 to 255 expected";
        return false;
    }
    std::vector<unsigned char> bytes;
    for (size_t i = 4; i < a.size(); i++) {
        long b;
        if (!ParseNumber(a[i], -128, 255, &b)) {
            error = "sensor-patch: byte -128 to 255 expected: " + a[i];
            return false;
        }
        // Negative bytes wrap into the unsigned char: -1 is stored as 0xFF and -128 as 0x80, so
        // signed and unsigned spellings of a byte both work.
        bytes.push_back((unsigned char)b);
    }
    std::string done;
    // Every byte is checked before this call, so one bad byte returns early and no patch is
    // attempted. The callee fills `error` on failure and `done` on success.
    if (!sim_sensor_patch(a[1], (unsigned)dir, (unsigned)offset, bytes, error, done)) {
        error = "sensor-patch: " + error;
        return false;
    }
    out << "sensor " << a[1] << ": " << done << std::endl;
    return true;
}

} // namespace

void SimAddEepromCommands(SimConsole& console, std::ostream& out) {
    console.addCommand("save-eeprom",
                       "save-eeprom FILE [log]  write the device memory (0xA0), or the logger "
                       "memory (0xA4), to FILE",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           // Accepts two or three words and a non-empty FILE, with a third word
                           // only when it is exactly "log".
                           if (a.size() < 2 || a.size() > 3 || a[1].empty() ||
                               (a.size() == 3 && a[2] != "log")) {
                               error = "Usage: save-eeprom FILE [log]";
                               return false;
                           }
                           const bool logger = a.size() == 3;
                           // Either memory pointer may be empty; that case is reported with its
                           // own message instead of being dereferenced.
                           const SimEEPROM* mem = logger ? eep_int2.get() : eep_int.get();
                           if (!mem) {
                               error = logger ? "No logger memory" : "No device memory";
                               return false;
                           }
                           // The file is replaced whole or not at all.
                           std::string reason;
                           if (mem->saveToFile(a[1].c_str(), &reason) != 0) {
                               error = orn::cannotWrite(a[1], reason);
                               return false;
                           }
                           out << "EEPROM saved to " << a[1] << std::endl;
                           return true;
                       });
    console.addCommand("sensor-patch",
                       "sensor-patch ec1|ec2|ec3|pl DIR OFFSET BYTE...  change bytes of the "
                       "record behind directory entry DIR of a sensor memory (new check bytes)",
                       [&out](const std::vector<std::string>& a, std::string& error) {
                           return PatchSensorRecord(a, out, error);
                       });
}
