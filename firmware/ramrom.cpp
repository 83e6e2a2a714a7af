/*
 * Walks RAM from 0x100 in 16-byte groups, writing 0x55 and then 0xAA to each byte, setting
 * DEV_ERR_RAM on a misread, and restoring the byte. The complete check runs one whole cycle, and
 * the ROM check only waits.
 */
#include "ramrom.h"

#include "hardware.h"
#include "ioavr.h"
#include "main.h"
#include "sim_hooks.h"

// One step of the background march test: 16 bytes per call, 256 calls per cycle.
static u16 ram_ptr = 0x100;

u16 CheckRAMPointer() {
    return ram_ptr;
}

void CheckRAM() {
    for (u8 i = 0; i < 16; i++) {
        u16 a = (u16)(ram_ptr + i);
        u8 saved = sim_ram_read(a);
        sim_ram_write(a, 0x55);
        if (sim_ram_read(a) != 0x55)
            device.errors |= DEV_ERR_RAM;
        sim_ram_write(a, 0xAA);
        if (sim_ram_read(a) != 0xAA)
            device.errors |= DEV_ERR_RAM;
        sim_ram_write(a, saved);
    }
    ram_ptr = (u16)(ram_ptr + 16);
    // The group at 0x10F0 is the last one, so a cycle of 4096 bytes takes 256 calls.
    if (ram_ptr > 0x10FF) {
        ram_ptr = 0x100;
        sim_log("RAM check cycle completed.\n");
    }
}

void CheckRAMComplete() {
    ram_ptr = 0x100;
    do {
        CheckRAM();
    } while (ram_ptr != 0x100);
}

void CheckROM() {}

void CheckROMComplete() {
    Delay(500);
}
