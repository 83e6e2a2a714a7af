// Data logger: up to six channels sampled every second, averaged (or the last
// sample, or the peak) over an interval and stored in blocks of fifteen
// entries in a ring in the second EEPROM.
#pragma once

#include "types.h"

// The logger memory is a 32 KiB chip. A block takes 286 bytes (two check
// bytes, then the data), so the ring holds 114 blocks (32604 bytes); a block
// 114 or above would run past the end of the chip.
#define LOG_BLOCKS 114
#define LOG_BLOCK_SIZE 284
#define LOG_SLOT_SIZE (LOG_BLOCK_SIZE + 2)
#define LOG_CHANNELS 6
#define LOG_ENTRIES 15
#define LOG_LIST_SIZE 12
#define LOG_END_OF_LIST 255
// Ring pointers (start, current) as a protected record in the internal memory.
#define LOG_POINTER_ADDR 128

// i2c_int[INT_LOGGER_MODE]
#define LOG_MODE_VALUE 0x0F
#define LOG_MODE_AVERAGE 0
#define LOG_MODE_LAST 1
#define LOG_MODE_PEAK 2
#define LOG_MODE_STOP_FULL 0x10
// Added in the block's mode byte.
#define LOG_MODE_BLIP 0x20
#define LOG_EVENT_SERVICE 0x40
#define LOG_EVENT_NEW_START 0x80

// LoggerLoadFromEEPROM results.
#define LOG_LOAD_OK 0
#define LOG_LOAD_BLOCK_BAD 1
#define LOG_LOAD_POINTERS_BAD 2

// Reply to a read: the sequence number, then the block up to its last used
// channel. The whole used part is sent so that the PC gets every value of
// the last channel too.
#define LOG_REPLY_SIZE(channels) (2 + 44 + 40 * (channels))

#pragma pack(push, 1)
struct log_channel_t {
    u8 ga;
    u8 ge;
    s8 pot;
    u8 reserved1;
    u16 status_bits; // bit e: an alarm or fault bit during entry e
    u16 valid_bits;  // bit e: no warm-up during entry e, the values count
    s16 value[LOG_ENTRIES];
    u8 events; // service events of the sensor at block start
    u8 reserved2;
};

struct log_block_t {
    char position[16];
    char name[16];
    u8 mode;
    u8 reserved[3];
    u32 start_time; // seconds since 1980
    u16 interval;   // seconds
    u8 entries;
    u8 channels;
    log_channel_t ch[LOG_CHANNELS];
};
#pragma pack(pop)

// Working record of the block being filled.
struct log_rec_in_t {
    char state; // 'H' header due, 'V' values being filled, 'N' next block
    u8 mode;    // the block's mode byte
    u8 start;   // oldest block
    u8 current; // block being filled
    u16 ctr_last;
    u16 count; // samples in the accumulators
    s32 acc[LOG_CHANNELS];
    u16 status[LOG_CHANNELS];
    u8 id[LOG_CHANNELS];
    u8 ge[LOG_CHANNELS];
    u8 ga[LOG_CHANNELS];
    s8 pot[LOG_CHANNELS];
    u8 events[LOG_CHANNELS];
    u8 channels;
};

struct log_rec_out_t {
    u8 block;
    u16 seq;
};

extern u16 logger_interval_ctr; // counted down at 1 Hz by the time base
extern log_block_t DataRecBlk;
extern log_rec_in_t RecIn;
extern log_rec_out_t RecOut;
extern u8 srv_events[NSENSORS];
extern u8 mode_events;

void Logger_Task();
// 'R' start-up, 'C' clear, 'N' new configuration or texts, 'S' after a
// service visit; anything else only sets the channels up again.
void LoggerInit(char kind);
void ClrSrvEvents();
// 'N' new start, 'S' service visit.
void SetModeEvents(char kind);
// Service event 0-7 of a sensor (5 zero, 6 span calibration).
void SetSrvEvent(u8 sensor, u8 event);
// Writes the pointers and the current block.
void LoggerSaveToEEPROM();
u8 LoggerLoadFromEEPROM();
// Fills TxD with the reply to a read of 'S' (first block), 'R' (repeat or
// restart), 'A' (again) or anything else (next); the reply length, 0 at the
// end or on a bus error.
u16 LoggerRead(u8 cmd);
// 'B' blocks in use, 'P' fill level in percent.
u16 LoggerCharge(char kind);
