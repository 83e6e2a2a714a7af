/*
 * Defines the register objects of SIM_SFR_LIST and a name table pointing at each, with exactly one
 * of reg8 and reg16 set; sim_sfr_find searches it by name and sim_sfr_reset walks it. Internal RAM
 * is modelled as arrays with per-cell stuck bits that every write passes through.
 */
#include "ioavr.h"

#include <cstring>

// One translation unit constructs all registers, so their order is fixed.
#define SIM_SFR_DEFINE8(name) Sim_Sfr8 name;
#define SIM_SFR_DEFINE16(name) Sim_Sfr16 name;
SIM_SFR_LIST(SIM_SFR_DEFINE8, SIM_SFR_DEFINE16)

#define SIM_SFR_ENTRY8(name) {#name, &name, nullptr},
#define SIM_SFR_ENTRY16(name) {#name, nullptr, &name},
const SimSfrEntry sim_sfr_table[] = {SIM_SFR_LIST(SIM_SFR_ENTRY8, SIM_SFR_ENTRY16)};
const int sim_sfr_count = sizeof(sim_sfr_table) / sizeof(sim_sfr_table[0]);

Sim_Sfr_Bit<unsigned char>& Sim_Sfr8::bit(int n) {
    Sim_Sfr_Bit<unsigned char>* bits[8] = {&Bit0, &Bit1, &Bit2, &Bit3, &Bit4, &Bit5, &Bit6, &Bit7};
    // n & 7 picks the bit, so bit(9) returns Bit1.
    return *bits[n & 7];
}

const SimSfrEntry* sim_sfr_find(const char* name) {
    for (int i = 0; i < sim_sfr_count; ++i)
        if (std::strcmp(sim_sfr_table[i].name, name) == 0)
            return &sim_sfr_table[i];
    return nullptr;
}

namespace {
template <typename T> void ResetRegister(Sim_Sfr<T>& r) {
    r.value = 0;
    r.previous = 0;
    r.write_count = 0;
}
} // namespace

void sim_sfr_reset() {
    for (int i = 0; i < sim_sfr_count; ++i) {
        const SimSfrEntry& e = sim_sfr_table[i];
        if (e.reg8) {
            ResetRegister(*e.reg8);
        } else {
            ResetRegister(*e.reg16);
            // low_byte lies outside Sim_Sfr, so it is cleared by hand.
            e.reg16->low_byte = 0;
        }
    }
}

namespace {
unsigned char ram[sim_ram_end];
unsigned char stuck_mask[sim_ram_end];
unsigned char stuck_value[sim_ram_end];
} // namespace

unsigned char sim_ram_read(unsigned address) {
    // The arrays also cover addresses below sim_ram_first; only sim_ram_end and beyond read 0xFF
    // and ignore writes.
    if (address >= sim_ram_end)
        return 0xFF;
    return ram[address];
}

void sim_ram_write(unsigned address, unsigned char value) {
    if (address >= sim_ram_end)
        return;
    // Stuck bits win: mask 0x01, value 0x01 turns a written 0x00 into 0x01.
    ram[address] = (unsigned char)((value & ~stuck_mask[address]) |
                                   (stuck_value[address] & stuck_mask[address]));
}

void sim_ram_set_stuck(unsigned address, unsigned char mask, unsigned char value) {
    if (address >= sim_ram_end)
        return;
    stuck_mask[address] = mask;
    stuck_value[address] = value;
    // Rewriting the cell applies the fault at once.
    sim_ram_write(address, ram[address]);
}

void sim_ram_clear_faults() {
    std::memset(stuck_mask, 0, sizeof stuck_mask);
    std::memset(stuck_value, 0, sizeof stuck_value);
}
