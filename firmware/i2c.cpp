/*
 * Drives the AVR two-wire interface by polling its registers and builds the firmware's memory
 * access on it. Each transfer starts with acknowledge polling in I2C_Write_Code and sends a one-
 * or two-byte memory pointer. It then writes the data, split at 16-byte pages, or reads it after a
 * repeated start. I2C_Write and I2C_Read can append and verify two check bytes or a CRC, and the
 * _2x functions keep a verified mirror copy where a record has one, repairing whichever copy
 * fails. Sensor memory chip numbers are redirected to areas of the internal EEPROM before any bus
 * access, and the time base's ticks bound the start and stop waits.
 */
#include "i2c.h"

#include "crc.h"
#include "hardware.h"
#include "ioavr.h"
#include "sim_hooks.h"
#include "timer.h"

// TWCR bits
#define TWINT 0x80
#define TWEA 0x40
#define TWSTA 0x20
#define TWSTO 0x10
#define TWEN 0x04

// TWSR status codes
#define TW_START 0x08
#define TW_REP_START 0x10
#define TW_MT_SLA_ACK 0x18
#define TW_MT_DATA_ACK 0x28
#define TW_MR_SLA_ACK 0x40
#define TW_MR_DATA_ACK 0x50
#define TW_MR_DATA_NACK 0x58

#define START_TIMEOUT_TICKS 113 // about 78 ms
#define STOP_TIMEOUT_TICKS 27   // about 19 ms
#define ADDRESS_TIMEOUT_MS 40
#define WRITE_CYCLE_PAUSE_MS 20
#define PAGE_SIZE 16

// Indexed by physical sensor position 0 to 3.
static const u8 chip_of_phys_sensor[4] = {0xAE, 0xAA, 0xA8, 0xAC};
// Logical sensors 0 and 1 share the first physical sensor's memory.
static const u8 chip_of_sensor[NSENSORS] = {0xAE, 0xAE, 0xAA, 0xA8, 0xAC};

static u8 Status() {
    return (u8)(TWSR & 0xF8);
}

// Waits without a timeout for the current bus step to finish.
static void WaitInt() {
    while (!(TWCR & TWINT)) {
    }
}

// The range also holds the odd read addresses, so the mirror rules cover them too.
static u8 IsVirtualChip(u8 chip) {
    return chip >= 0xA6 && chip <= 0xAE;
}

// EEPROMs take a word pointer, everything else one pointer byte.
static u8 WidePointer(u8 chip) {
    return (chip & 0xF0) == 0xA0 && chip != I2C_RTC;
}

// The sensor memories are areas of the internal EEPROM.
static void Redirect(u8* chip, u16* ptr) {
    // Example: chip 0xAA with pointer 100 becomes the internal EEPROM at 6244. 0xA6 and 0xA8 share
    // the area at 8192, and other chips pass unchanged.
    u16 offset;
    switch (*chip) {
    case 0xA6:
    case 0xA8:
        offset = 8192;
        break;
    case 0xAA:
        offset = 6144;
        break;
    case 0xAC:
        offset = 12288;
        break;
    case 0xAE:
        offset = 4096;
        break;
    default:
        return;
    }
    *chip = I2C_EEP_INT;
    *ptr = (u16)(*ptr + offset);
}

// For wide pointers the high byte goes first.
static u8 SendPointer(u8 chip, u16 ptr) {
    if (WidePointer(chip) && I2C_Write_Byte((u8)(ptr >> 8)))
        return I2C_ERR_POINTER;
    if (I2C_Write_Byte((u8)ptr))
        return I2C_ERR_POINTER;
    return 0;
}

// A repeated start also counts as success, so the same call serves the first start and the restart
// before a read; on timeout it withdraws the start request and reports 1.
u8 I2C_Start() {
    ticks = 0;
    TWCR = TWINT | TWSTA | TWEN;
    while (!(TWCR & TWINT)) {
        if (ticks >= START_TIMEOUT_TICKS) {
            TWCR &= (u8)~TWSTA;
            return 1;
        }
    }
    u8 s = Status();
    return (s == TW_START || s == TW_REP_START) ? 0 : 1;
}

// Waits until the hardware clears TWSTO, which marks the stop as sent.
u8 I2C_Stop() {
    ticks = 0;
    TWCR = TWINT | TWSTO | TWEN;
    while (TWCR & TWSTO) {
        if (ticks > STOP_TIMEOUT_TICKS) {
            TWCR &= (u8)~TWSTO;
            return 1;
        }
    }
    return 0;
}

// Bit 0 of the address selects the direction, and with it the acknowledge status that is expected.
u8 I2C_Write_Slave_Address(u8 sla) {
    TWDR = sla;
    TWCR = TWINT | TWEN;
    WaitInt();
    return Status() == ((sla & 1) ? TW_MR_SLA_ACK : TW_MT_SLA_ACK) ? 0 : I2C_ERR_SLA;
}

u8 I2C_Write_Byte(u8 b) {
    TWDR = b;
    TWCR = TWINT | TWEN;
    WaitInt();
    return Status() == TW_MT_DATA_ACK ? 0 : I2C_ERR_DATA;
}

// The byte is stored even when the status is wrong; with ack 0 the last byte is expected to be
// answered by NACK.
u8 I2C_Read_Byte(u8 ack, u8* b) {
    TWCR = ack ? (TWINT | TWEA | TWEN) : (TWINT | TWEN);
    WaitInt();
    *b = TWDR;
    return Status() == (ack ? TW_MR_DATA_ACK : TW_MR_DATA_NACK) ? 0 : I2C_ERR_START;
}

// Acknowledges every byte but the last, which ends the read.
u8 I2C_Read_Data(u8* buf, u16 n) {
    for (u16 i = 0; i < n; i++) {
        u8 err = I2C_Read_Byte(i + 1 < n, &buf[i]);
        if (err)
            return err;
    }
    return 0;
}

// Sends the stop itself on failure but leaves the bus open on success.
u8 I2C_Write_Data(const u8* buf, u16 n) {
    for (u16 i = 0; i < n; i++) {
        if (I2C_Write_Byte(buf[i])) {
            I2C_Stop();
            return I2C_ERR_DATA;
        }
    }
    return 0;
}

// Acknowledge polling: an EEPROM busy with its write cycle does not answer.
u8 I2C_Write_Code(u8 sla) {
    // Retries start and address for up to 40 ms, releasing the bus and yielding between tries. The
    // do-while makes at least one try, and the error of the last try is returned; on success the
    // bus stays open after the address.
    Timer t;
    u8 err;
    TimerStart(&t, ADDRESS_TIMEOUT_MS);
    do {
        if (I2C_Start()) {
            err = I2C_ERR_START;
        } else if (I2C_Write_Slave_Address(sla)) {
            err = I2C_ERR_SLA;
        } else {
            TimerStop(&t);
            return 0;
        }
        I2C_Stop();
        sim_handle_timeout();
    } while (TimerRunning(&t));
    return err;
}

// On success it closes with a stop; a failure has already stopped the bus inside the polling loop.
u8 I2C_Scan(u8 sla) {
    u8 err = I2C_Write_Code(sla);
    if (!err)
        I2C_Stop();
    return err;
}

u8 I2C_Test(u8 sla) {
    // An even sensor chip number tests the internal EEPROM that holds its area.
    if (IsVirtualChip(sla) && !(sla & 1))
        sla = I2C_EEP_INT;
    return I2C_Scan(sla);
}

// On success the bus stays open with the pointer set, for data or a restart.
u8 I2C_WriteSlaveAndPointer(u8 chip, u16 ptr) {
    u8 err = I2C_Write_Code(chip);
    if (err)
        return err;
    if (SendPointer(chip, ptr)) {
        I2C_Stop();
        return I2C_ERR_POINTER;
    }
    return 0;
}

// After a page the EEPROM is busy; wait until it answers again.
static u8 WaitWriteCycle(u8 chip) {
    // Up to three polls of up to 40 ms each, with 20 ms pauses between them; only the last poll
    // decides.
    if (I2C_Write_Code(chip)) {
        I2C_Stop();
        Delay(WRITE_CYCLE_PAUSE_MS);
        if (I2C_Write_Code(chip))
            Delay(WRITE_CYCLE_PAUSE_MS);
    }
    I2C_Stop();
    if (I2C_Write_Code(chip))
        return I2C_ERR_BUSY;
    I2C_Stop();
    return 0;
}

// Mode 'W' writes the data only; 'I' appends a CRC, high byte first; any other mode appends the
// check bytes chk[1], then chk[0].
u8 I2C_Write(u8 chip, u16 ptr, const void* data, u16 n, u8 mode) {
    const u8* src = (const u8*)data;
    u8 chk[2];
    u16 crc = 0xFFFF;
    u8 err;

    Redirect(&chip, &ptr);
    u8 wide = WidePointer(chip);
    CheckInit(chk);
    if (mode != 'W')
        n = (u16)(n + 2);
    // Only 'W' can arrive here with n 0; the other modes always write at least their two check
    // bytes.
    if (n == 0)
        return 0;

    while (n) { // n counts the bytes still to send, check bytes included
        err = I2C_Write_Code(chip);
        if (!err && SendPointer(chip, ptr)) {
            I2C_Stop();
            err = I2C_ERR_POINTER;
        }
        if (!err) {
            // Example for a wide chip: ptr 0x1C and 10 bytes send 0x1C–0x1F, wait for the write
            // cycle, then send 6 bytes from 0x20; a chip with one pointer byte gets everything in
            // one transfer.
            u8 page = (u8)(ptr & 0x0F);
            do {
                u8 b;
                if (mode == 'W' || n > 2) {
                    b = *src++;
                    if (mode == 'I')
                        crc = CRC16CCITT(crc, b);
                    else if (mode != 'W')
                        CheckByte(b, chk);
                } else if (n == 2) {
                    b = mode == 'I' ? (u8)(crc >> 8) : chk[1];
                } else {
                    b = mode == 'I' ? (u8)crc : chk[0];
                }
                if (I2C_Write_Byte(b)) {
                    err = I2C_ERR_DATA;
                    break;
                }
                n--;
                ptr++;
                page++;
            } while (n && !(wide && page == PAGE_SIZE));
        }
        I2C_Stop();
        // There is no wait after the last transfer; the next I2C_Write_Code poll waits out the
        // write cycle.
        if (n && WaitWriteCycle(chip))
            return I2C_ERR_BUSY;
        if (err)
            return err;
    }
    return 0;
}

// Mode 'R' reads raw bytes; 'I' checks a CRC; 'C' compares only and stores nothing, so buf may be
// null; any other mode stores the data and checks it.
u8 I2C_Read(u8 chip, u16 ptr, void* buf, u16 n, u8 mode) {
    u8* dst = (u8*)buf;
    u8 chk[2];
    u8 expected[2] = {0, 0}; // c0, c1 as stored behind the data
    u16 crc = 0xFFFF;
    u8 err;

    Redirect(&chip, &ptr);
    CheckInit(chk);
    if (mode != 'R')
        n = (u16)(n + 2);
    if (n == 0)
        return 0;

    err = I2C_Write_Code(chip);
    if (err)
        return err;
    if (SendPointer(chip, ptr)) {
        I2C_Stop();
        return I2C_ERR_POINTER;
    }
    if (I2C_Start()) {
        err = I2C_ERR_RESTART;
    } else if (I2C_Write_Slave_Address((u8)(chip | 1))) {
        err = I2C_ERR_SLA;
    } else {
        for (u16 left = n; left; left--) {
            u8 b;
            if (I2C_Read_Byte(left > 1, &b)) {
                err = I2C_ERR_START;
                break;
            }
            if (mode == 'I')
                crc = CRC16CCITT(crc, b);
            if (mode == 'R') {
                *dst++ = b;
            } else if (left > 2) {
                if (mode != 'I')
                    CheckByte(b, chk);
                if (mode != 'C')
                    *dst++ = b;
            } else {
                // The first stored check byte goes to expected[1] and the last to expected[0],
                // which matches the write order chk[1], chk[0].
                expected[left == 2 ? 1 : 0] = b;
            }
        }
    }
    I2C_Stop();
    if (err)
        return err;
    if (mode == 'R')
        return 0;
    // The CRC runs over the data and both stored bytes, and a zero remainder is taken as a match.
    if (mode == 'I')
        return crc ? I2C_ERR_CHECK : 0;
    return (chk[0] == expected[0] && chk[1] == expected[1]) ? 0 : I2C_ERR_CHECK;
}

// Writes, verifies by reading back in compare mode, and retries once; only the main copy decides
// the result.
u8 I2C_Write_2x(u8 chip, u16 ptr, const void* data, u16 n) {
    TriggerWatchdog();
    u8 err = I2C_Write(chip, ptr, data, n, 'A');
    err |= I2C_Read(chip, ptr, 0, n, 'C');
    if (err) {
        err = I2C_Write(chip, ptr, data, n, 'A');
        err |= I2C_Read(chip, ptr, 0, n, 'C');
    }
    u16 mirror = I2C_Mirror_Offset(chip, ptr);
    if (err || !mirror)
        return err;
    // A failing mirror is repaired by the next read of the record.
    I2C_Write(chip, (u16)(ptr + mirror), data, n, 'A');
    I2C_Read(chip, (u16)(ptr + mirror), 0, n, 'C');
    return 0;
}

// Keeps results at 250 or less, below the status codes 254 and 255 of eep.h.
static u8 Cap250(u8 err) {
    return err > 250 ? 250 : err;
}

// Reads the main copy with its check. If it is good, the mirror is compared and rewritten from buf
// when it differs. If it is bad, the mirror is read instead and written back over the main copy.
u8 I2C_Read_2x(u8 chip, u16 ptr, void* buf, u16 n) {
    u16 mirror = I2C_Mirror_Offset(chip, ptr);
    u16 mptr = (u16)(ptr + mirror);
    sim_log("Chip=%d  Mirror offset=%d\n", chip, mirror);
    TriggerWatchdog();
    u8 err = I2C_Read(chip, ptr, buf, n, 'A');
    if (!mirror)
        return Cap250(err);

    if (!err) {
        if (I2C_Read(chip, mptr, 0, n, 'C') == 0) {
            sim_log("I2C_Read_2x: slave %d, address %d, mirror ok\n", chip, ptr);
            return 0;
        }
        sim_log("I2C_Read_2x: slave %d, address %d, mirror error, writing mirror\n", chip, ptr);
        I2C_Write(chip, mptr, buf, n, 'A');
        I2C_Read(chip, mptr, 0, n, 'C');
        return 0;
    }

    sim_log("I2C_Read_2x: slave %d, address %d, read error, reading mirror\n", chip, ptr);
    // Overwrites whatever the failed main read left in buf.
    u8 err2 = I2C_Read(chip, mptr, buf, n, 'A');
    if (err2)
        return Cap250((u8)(err | err2));
    sim_log("I2C_Read_2x: slave %d, address %d, mirror ok, writing main\n", chip, ptr);
    I2C_Write(chip, ptr, buf, n, 'A');
    I2C_Read(chip, ptr, 0, n, 'C');
    return 0;
}

u8 I2C_Has_Mirror(u8 chip, u16 ptr) {
    if (IsVirtualChip(chip) || chip == 0xB0)
        return 1;
    return chip == I2C_EEP_INT && ptr < I2C_MIRROR_OFFSET;
}

// The offset is added before Redirect moves the pointer, so a sensor chip's mirror sits at its
// area start + ptr + I2C_MIRROR_OFFSET.
u16 I2C_Mirror_Offset(u8 chip, u16 ptr) {
    if (IsVirtualChip(chip) || (chip == I2C_EEP_INT && ptr < I2C_MIRROR_OFFSET))
        return I2C_MIRROR_OFFSET;
    return 0;
}

// Returns 0 for a number out of range.
u8 ChipOfSensor(u8 n) {
    return n < NSENSORS ? chip_of_sensor[n] : 0;
}

u8 ChipOfPhysSensor(u8 n) {
    return n < 4 ? chip_of_phys_sensor[n] : 0;
}
