/*
 * Tests the simulated AVR special function registers: the table of all registers, and how
 * assignment, bit writes, toggles and compound operators store values. These tests also cover how
 * writes update the previous value and an 8-bit write counter and call the attached callbacks.
 * Further tests cover read callbacks, host-side pin updates, the 16-bit low-byte alias and reset.
 * The last test covers fault injection in the simulated RAM. The registers are global objects, so
 * each test that attaches a callback detaches it before it ends.
 */
#include "ioavr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct CallLog {
    int calls = 0;
    unsigned char seen_value = 0;
    unsigned char seen_previous = 0;
};

// Records what the write callback sees, to check that value and previous are already updated when
// it runs.
void RecordWrite(Sim_Sfr<unsigned char>* r, void* user) {
    auto* log = static_cast<CallLog*>(user);
    log->calls++;
    log->seen_value = r->value;
    log->seen_previous = r->previous;
}

// A read callback that produces the value being read, as the bus does.
void ProduceValue(Sim_Sfr<unsigned char>* r, void* user) {
    r->value = *static_cast<unsigned char*>(user);
}

} // namespace

TEST(Registers, SetHasNinetyThreeInOrder) {
    // The first and last names fix the table's order. 13 entries hold a 16-bit register and the
    // rest an 8-bit one.
    ASSERT_EQ(sim_sfr_count, 93);
    EXPECT_STREQ(sim_sfr_table[0].name, "PINF");
    EXPECT_STREQ(sim_sfr_table[92].name, "UCSR1C");
    int wide = 0;
    for (int i = 0; i < sim_sfr_count; i++)
        wide += sim_sfr_table[i].reg16 != nullptr;
    EXPECT_EQ(wide, 13);
    ASSERT_NE(sim_sfr_find("OCR3B"), nullptr);
    EXPECT_EQ(sim_sfr_find("OCR3B")->reg16, &OCR3B);
    EXPECT_EQ(sim_sfr_find("ADCSRA")->reg8, &ADCSRA);
    EXPECT_NE(&ADCSR, &ADCSRA); // old and new name are separate objects
    EXPECT_EQ(sim_sfr_find("NOPE"), nullptr);
}

TEST(Registers, AssignmentStoresThenCallsBackAndCountsEveryWrite) {
    CallLog log;
    TWCR.attachWrite(RecordWrite, &log);
    TWCR = 0x84;
    // Writing the same value twice still counts twice and calls back twice.
    TWCR = 0x84;
    EXPECT_EQ(log.calls, 2);
    EXPECT_EQ(TWCR.write_count, 2);
    EXPECT_EQ(log.seen_value, 0x84); // the callback sees the new value...
    EXPECT_EQ(log.seen_previous, 0x84);
    TWCR = 0x10;
    EXPECT_EQ(log.seen_previous, 0x84); // ...and the one before
    TWCR.attachWrite(nullptr);
}

TEST(Registers, WriteCountWrapsAtEightBits) {
    for (int i = 0; i < 256; i++)
        UDR1 = (unsigned char)i;
    EXPECT_EQ(UDR1.write_count, 0);
    UDR1 = 7;
    EXPECT_EQ(UDR1.write_count, 1);
}

TEST(Registers, BitAssignmentKeepsOtherBitsAndLeavesWriteCount) {
    CallLog log;
    PORTC = 0xF0;
    PORTC.attachWrite(RecordWrite, &log);
    unsigned char count = PORTC.write_count;
    // Bit writes update value and previous and call back, but leave write_count alone: 0xF0
    // becomes 0xF2, then 0x72.
    PORTC.Bit1 = 1;
    EXPECT_EQ(PORTC.value, 0xF2);
    EXPECT_EQ(PORTC.previous, 0xF0);
    PORTC.Bit7 = 0;
    EXPECT_EQ(PORTC.value, 0x72);
    EXPECT_EQ(PORTC.previous, 0xF2);
    EXPECT_EQ(PORTC.write_count, count);
    EXPECT_EQ(log.calls, 2);
    PORTC.attachWrite(nullptr);
}

TEST(Registers, ToggleFlipsOneBitAndCallsBack) {
    CallLog log;
    PORTB.attachWrite(RecordWrite, &log);
    // Three toggles of bit 0 starting from 0 end at 1, with one callback each and no count.
    PORTB.Bit0.toggle();
    PORTB.Bit0.toggle();
    PORTB.Bit0.toggle();
    EXPECT_EQ(PORTB.value, 0x01);
    EXPECT_EQ(log.calls, 3);
    EXPECT_EQ(PORTB.write_count, 0);
    PORTB.attachWrite(nullptr);
}

TEST(Registers, ReadCallbackRunsBeforeTheValueIsYielded) {
    unsigned char bus = 0x5A;
    TWDR.attachRead(ProduceValue, &bus);
    unsigned char got = TWDR;
    EXPECT_EQ(got, 0x5A);
    bus = 0x01;
    EXPECT_TRUE(TWDR.Bit0); // bit tests read through the callback too
    EXPECT_FALSE(TWDR.Bit1);
    TWDR.attachRead(nullptr);
}

TEST(Registers, CompoundStatementsReadAndAssign) {
    CallLog log;
    PORTA = 0x0F;
    PORTA.attachWrite(RecordWrite, &log);
    // 0x0F | 0x30 gives 0x3F, then & 0x3C gives 0x3C, then ^ 0x01 gives 0x3D. Each compound
    // operator counts as exactly one write.
    PORTA |= 0x30;
    PORTA &= 0x3C;
    PORTA ^= 0x01;
    EXPECT_EQ(PORTA.value, 0x3D);
    EXPECT_EQ(log.calls, 3);
    PORTA.attachWrite(nullptr);
}

TEST(Registers, RegisterToRegisterAssignmentCopiesTheValueOnly) {
    CallLog log;
    PORTF.attachWrite(RecordWrite, &log);
    PING.hostSet(0xA5);
    // PING is read as a plain value, so PORTF keeps its own callback and PING's bits still point
    // at PING.
    PORTF = PING;
    EXPECT_EQ(PORTF.value, 0xA5);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(PORTF.write_cb, &RecordWrite); // callbacks are not copied over
    EXPECT_EQ(PING.Bit0.reg, &PING);         // nor are the bit owners
    PORTF.attachWrite(nullptr);
}

TEST(Registers, HostPinUpdateSkipsCallbackAndWriteCount) {
    CallLog log;
    PINE.attachWrite(RecordWrite, &log);
    // hostSet stores 0x03, then hostSetBits clears bit 0, giving 0x02, with no callback and no
    // count.
    PINE.hostSet(0x03);
    PINE.hostSetBits(0x01, false);
    EXPECT_EQ(PINE.value, 0x02);
    EXPECT_EQ(PINE.previous, 0x03);
    EXPECT_EQ(PINE.write_count, 0);
    EXPECT_EQ(log.calls, 0);
    PINE.attachWrite(nullptr);
}

TEST(Registers, SixteenBitLowByteAliasIsSeparate) {
    OCR3B = 0x1234;
    // Writing low_byte changes neither value nor the count of 1 left by the single 16-bit write.
    OCR3B.low_byte = 0x99;
    EXPECT_EQ(OCR3B.value, 0x1234);
    EXPECT_EQ(OCR3B.write_count, 1);
    unsigned short v = OCR3B;
    EXPECT_EQ(v, 0x1234);
}

TEST(Registers, DetachedBitDoesNothing) {
    Sim_Sfr_Bit<unsigned char> loose;
    // A bit with no register ignores both the write and the toggle, and reads false.
    loose = 1;
    loose.toggle();
    EXPECT_FALSE(loose);
}

TEST(Registers, ResetClearsValuesAndKeepsTheModelsCallbacks) {
    int calls = 0;
    auto count = [](Sim_Sfr<unsigned char>*, void* user) { ++*static_cast<int*>(user); };
    PORTD = 0x40;
    TWCR.attachWrite(count, &calls);
    TWCR = 0x84;
    OCR3B.low_byte = 0x55;
    OCR3B = 0x1234;
    // Reset zeroes every value and count, the low_byte alias too, but the callback stays attached,
    // so the write after reset is the second call.
    sim_sfr_reset();
    for (int i = 0; i < sim_sfr_count; ++i) {
        const SimSfrEntry& e = sim_sfr_table[i];
        unsigned v = e.reg8 ? e.reg8->value : e.reg16->value;
        unsigned w = e.reg8 ? e.reg8->write_count : e.reg16->write_count;
        EXPECT_EQ(v, 0u) << e.name;
        EXPECT_EQ(w, 0u) << e.name;
    }
    EXPECT_EQ(OCR3B.low_byte, 0);
    TWCR = 0x04;
    EXPECT_EQ(calls, 2);
    TWCR.attachWrite(nullptr);
}

TEST(SimRam, StuckBitsShowInReadBack) {
    sim_ram_write(0x200, 0x55);
    EXPECT_EQ(sim_ram_read(0x200), 0x55);
    // Bit 0 is held at 0, so writing 0xFF reads back 0xFE until the faults are cleared.
    sim_ram_set_stuck(0x200, 0x01, 0x00);
    sim_ram_write(0x200, 0xFF);
    EXPECT_EQ(sim_ram_read(0x200), 0xFE);
    sim_ram_clear_faults();
    sim_ram_write(0x200, 0xFF);
    EXPECT_EQ(sim_ram_read(0x200), 0xFF);
    // Reads outside the RAM give 0xFF.
    EXPECT_EQ(sim_ram_read(sim_ram_end), 0xFF); // outside the RAM
}
