#include "SimFirmwareRam.h"

#include <cstdint>
#include <vector>

// Bounds of the firmware's data, set by the linker script.
extern "C" {
extern unsigned char k730_fw_data_start[] __attribute__((visibility("hidden")));
extern unsigned char k730_fw_data_end[] __attribute__((visibility("hidden")));
extern unsigned char k730_fw_bss_start[] __attribute__((visibility("hidden")));
extern unsigned char k730_fw_bss_end[] __attribute__((visibility("hidden")));
}

namespace {

struct Region {
    unsigned char* begin;
    unsigned char* end;
    std::size_t size() const { return (std::size_t)(end - begin); }
};

Region DataRegion() {
    return {k730_fw_data_start, k730_fw_data_end};
}
Region BssRegion() {
    return {k730_fw_bss_start, k730_fw_bss_end};
}

std::vector<unsigned char> data_copy;
std::vector<unsigned char> bss_copy;
bool taken = false;

// Under the address sanitizer the globals are separated by red zones that a
// checked copy (or memcpy) would report; the bytes are copied unchecked, and
// through volatile so that the compiler does not turn the loop into memcpy.
__attribute__((no_sanitize("address"))) void
CopyBytes(volatile unsigned char* to, const volatile unsigned char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i++)
        to[i] = from[i];
}

void Save(const Region& r, std::vector<unsigned char>& copy) {
    copy.assign(r.size(), 0);
    CopyBytes(copy.data(), r.begin, r.size());
}

void Load(const Region& r, const std::vector<unsigned char>& copy) {
    if (copy.size() == r.size())
        CopyBytes(r.begin, copy.data(), r.size());
}

} // namespace

void sim_firmware_ram_snapshot() {
    if (taken)
        return;
    Save(DataRegion(), data_copy);
    Save(BssRegion(), bss_copy);
    taken = true;
}

void sim_firmware_ram_restore() {
    if (!taken)
        return;
    Load(DataRegion(), data_copy);
    Load(BssRegion(), bss_copy);
}

std::size_t sim_firmware_ram_size() {
    return DataRegion().size() + BssRegion().size();
}
