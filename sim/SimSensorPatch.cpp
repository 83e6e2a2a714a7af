/*
 * Patches records in the sensor areas of the device memory. sim_sensor_patch resolves the sensor
 * name to its area base, then either applies the change at once or queues it until
 * sim_sensor_patch_loaded reports the memory loaded. Apply reads the three-byte directory entry
 * (length, then address high and low bytes), overlays the new bytes on the record, computes its
 * two check bytes afresh and writes the result to the main copy and the mirror.
 */
#include "SimSensorPatch.h"

#include "SimI2C.h"
#include "crc.h"
#include "sim_hooks.h"

namespace {

// Sensor memories inside the device memory: main copy, mirror 1024 bytes on.
struct SensorArea {
    const char* name;
    unsigned base;
};
const SensorArea kSensorAreas[] = {{"ec1", 4096}, {"ec2", 6144}, {"ec3", 8192}, {"pl", 12288}};
const unsigned kMirror = 1024;

struct Patch {
    unsigned base;
    unsigned dir;
    unsigned offset;
    std::vector<unsigned char> bytes;
};

bool loaded = false;
std::vector<Patch> waiting;

bool Apply(const Patch& p, std::string& error, std::string& done) {
    if (!eep_int) {
        error = "no device memory";
        return false;
    }
    unsigned char raw[3];
    for (unsigned i = 0; i < 3; i++)
        eep_int->getByte(p.base + p.dir + i, &raw[i]);
    const unsigned len = raw[0];
    const unsigned addr = (unsigned)(raw[1] << 8 | raw[2]);
    // A record and its two check bytes must fit inside one copy; address 1000 with length 30 needs
    // 1032 bytes and is refused.
    if (len == 0 || addr == 0 || addr + len + 2 > kMirror) {
        error = "no record at directory entry " + std::to_string(p.dir);
        return false;
    }
    // The patch may only touch bytes inside the record: offset 8 with 4 bytes needs a length of at
    // least 12.
    if (p.offset + p.bytes.size() > len) {
        error = "the bytes do not fit the record of " + std::to_string(len) + " bytes";
        return false;
    }
    std::vector<unsigned char> rec(len);
    // The record is read from the main copy only; the mirror is then overwritten with the same
    // bytes.
    for (unsigned i = 0; i < len; i++)
        eep_int->getByte(p.base + addr + i, &rec[i]);
    for (size_t i = 0; i < p.bytes.size(); i++)
        rec[p.offset + i] = p.bytes[i];
    u8 chk[2];
    CheckInit(chk);
    for (unsigned char b : rec)
        CheckByte(b, chk);
    // The data, then c1 and c0, as the firmware writes a record.
    rec.push_back(chk[1]);
    rec.push_back(chk[0]);
    for (unsigned copy : {0u, kMirror})
        for (unsigned i = 0; i < rec.size(); i++)
            eep_int->setByte(p.base + copy + addr + i, rec[i]);
    done = "record at " + std::to_string(addr) + " (" + std::to_string(len) + " bytes) patched";
    return true;
}

} // namespace

bool sim_sensor_patch(const std::string& sensor, unsigned dir, unsigned offset,
                      const std::vector<unsigned char>& bytes, std::string& error,
                      std::string& done) {
    const SensorArea* area = nullptr;
    for (const SensorArea& s : kSensorAreas)
        if (sensor == s.name)
            area = &s;
    if (!area) {
        error = "unknown sensor memory: " + sensor;
        return false;
    }
    // The entry's three bytes must lie inside the main copy, so dir may be at most 1021.
    if (dir + 3 > kMirror || bytes.empty()) {
        error = "directory entry 0 to 1021 and at least one byte expected";
        return false;
    }
    Patch p{area->base, dir, offset, bytes};
    // Before loading, the entry cannot be checked, so the patch is queued and reported as
    // accepted; any error then only reaches the log.
    if (!loaded) {
        waiting.push_back(p);
        done = "patch waits for power-on";
        return true;
    }
    return Apply(p, error, done);
}

void sim_sensor_patch_loaded() {
    loaded = true;
    for (const Patch& p : waiting) {
        std::string error, done;
        if (Apply(p, error, done))
            sim_log("Sensor patch: %s\n", done.c_str());
        else
            sim_log("Sensor patch: %s\n", error.c_str());
    }
    waiting.clear();
}
