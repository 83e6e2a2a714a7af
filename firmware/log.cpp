/*
 * Records the selected channels into blocks in a ring in the logger EEPROM and serves them to the
 * PC. Logger_Task samples on each change of logger_interval_ctr, and when the counter reaches 0,
 * IntervalEnd writes one entry into the RAM block DataRecBlk. The RecIn state moves from header
 * due, to values, to next block, and a full block goes to the EEPROM. The ring pointers are
 * written to the internal EEPROM only by LoggerSaveToEEPROM and a first clear. LoggerRead walks
 * RecOut from the oldest block to the current one, taking the current block from RAM.
 */
#include "log.h"

#include "adc.h"
#include "alm.h"
#include "com.h"
#include "crc.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "mon.h"
#include "msr.h"
#include "sensor.h"
#include "sim_hooks.h"

u16 logger_interval_ctr;
log_block_t DataRecBlk;
log_rec_in_t RecIn;
log_rec_out_t RecOut;
u8 srv_events[NSENSORS];
u8 mode_events;

static u8 initialised;

static void CopyBytes(void* d, const void* s, u16 n) {
    u8* dst = (u8*)d;
    const u8* src = (const u8*)s;
    while (n--)
        *dst++ = *src++;
}

// Block 113 wraps to 0.
static u8 NextBlock(u8 b) {
    return (u8)(b + 1 >= LOG_BLOCKS ? 0 : b + 1);
}

// Block 113 starts at 32318 and ends at 32603, inside the chip.
static u16 SlotAddress(u8 b) {
    return (u16)(b * LOG_SLOT_SIZE);
}

// ---------------------------------------------------------------------------
// Memory

static u8 WritePointers() {
    // Stored as start then current, the order LoggerLoadFromEEPROM reads them back.
    u8 p[2] = {RecIn.start, RecIn.current};
    return I2C_Write_2x(I2C_EEP_INT, LOG_POINTER_ADDR, p, 2);
}

// Check bytes first, then the data, both raw: the check covers the data only.
static u8 WriteBlock(u8 b, const log_block_t* blk) {
    u8 chk[2];
    CheckInit(chk);
    CheckField(blk, chk, LOG_BLOCK_SIZE);
    // Both bus results are ORed, so a failure of either shows.
    u8 err = I2C_Write(I2C_EEP_LOG, SlotAddress(b), chk, 2, 'W');
    err |= I2C_Write(I2C_EEP_LOG, (u16)(SlotAddress(b) + 2), blk, LOG_BLOCK_SIZE, 'W');
    return err;
}

// 0, the bus code, or I2C_ERR_CHECK when the data does not match its check.
static u8 ReadBlock(u8 b, void* dst) {
    u8 stored[2];
    u8 err = I2C_Read(I2C_EEP_LOG, SlotAddress(b), stored, 2, 'R');
    if (!err)
        err = I2C_Read(I2C_EEP_LOG, (u16)(SlotAddress(b) + 2), dst, LOG_BLOCK_SIZE, 'R');
    if (err)
        return err;
    u8 chk[2];
    CheckInit(chk);
    CheckField(dst, chk, LOG_BLOCK_SIZE);
    return (chk[0] == stored[0] && chk[1] == stored[1]) ? 0 : I2C_ERR_CHECK;
}

// ---------------------------------------------------------------------------
// Channels

// Header data of a channel identifier; false when its target is not valid.
static bool CheckChannel(u8 id, u8* ga, u8* ge, s8* pot) {
    // The last digit picks the sensor. Ids 0-4 are readings, 10-54 are the sensor values by tens
    // digit, and 100-104 and 200-204 are the stel and twa values. Any of these with a digit above
    // 4 is rejected. Example: id 23 is sensor 3 with tens digit 2, so its unit is units[1].
    u8 s = (u8)(id % 10);
    bool per_sensor = id < 60 || (id >= 100 && id <= 109) || (id >= 200 && id <= 209);
    if (per_sensor && s > 4)
        return false;
    *ga = SensorGasCode(s);
    *ge = SensorUnitCode(s);
    *pot = sensors[s < NSENSORS ? s : 0].sgas.pot;
    // Gas readings count only while the sensor is measuring and monitored.
    if (id <= 4)
        return IsMeasuring(s) && IsMonitored(s);
    if (id >= 100 && id <= 104)
        return ToxGas(s);
    if (id >= 200 && id <= 204) {
        *ge = (u8)(*ge + 18);
        return ToxGas(s);
    }
    *pot = 0;
    if (id >= 10 && id <= 54) {
        static const u8 units[5] = {16, 255, 254, 253, 252};
        *ge = units[id / 10 - 1];
        return true;
    }
    switch (id) {
    case 60:
    case 61:
    case 62:
    case 63:
    case 68:
        *ga = 250;
        *ge = 10;
        *pot = -1;
        return true;
    case 64:
        *ga = 251;
        *ge = 10;
        *pot = -1;
        return IsMeasuring(4);
    case 69:
        *ga = 248;
        *ge = 16;
        return true;
    case 70:
    case 71:
    case 72:
    case 73:
    case 81:
    case 82:
        *ge = 16;
        return true;
    case 74:
        *ga = 246;
        *ge = 12;
        *pot = -3;
        return true;
    case 79:
    case 89:
    case 99:
        *ga = 248;
        *ge = 12;
        *pot = -3;
        return true;
    case 84:
    case 85:
        *ga = 243;
        *ge = 16;
        return true;
    case 94:
    case 95:
        *ga = (u8)(id == 94 ? 236 : 237);
        *ge = 16;
        return true;
    default:
        return false;
    }
}

// Converter channel of the sum identifiers.
static u8 AdcChannelOf(u8 id) {
    switch (id) {
    case 81:
        return 6;
    case 82:
        return 7;
    case 84:
        return 9;
    case 85:
        return 12;
    case 94:
        return 10;
    case 95:
        return 11;
    default:
        return (u8)(id - 68); // 70..73 -> 2..5
    }
}

// Example: id 23 reads sensors[3].norm_zero, and id 72 reads converter channel 4.
static s16 ChannelValue(u8 c) {
    u8 id = RecIn.id[c];
    u8 s = (u8)(id % 10);
    if (id <= 4) {
        // Only gas channels gather a status; every other channel's status stays 0.
        RecIn.status[c] |= gas.status[s];
        return gas.readout[s];
    }
    if (id >= 100 && id <= 104)
        return (s16)gas.stel[s];
    if (id >= 200 && id <= 204)
        return (s16)gas.twa[s];
    switch (id / 10) {
    case 1:
        return sensors[s].norm_raw;
    case 2:
        return sensors[s].norm_zero;
    case 3:
        return sensors[s].norm_temp;
    case 4:
        return sensors[s].norm_lin;
    case 5:
        return gas.norm[s];
    default:
        break;
    }
    switch (id) {
    case 60:
    case 61:
    case 62:
    case 63:
        return GetTemperature((u8)(id - 60));
    case 64:
        return GetTemperature(4);
    case 68:
        return GetTemperature(0);
    case 69:
        return (s8)BattStatus();
    case 74:
        return Digits2Millivolts((s16)GetVChannelSum(9));
    case 79:
        return bat.u_meas;
    case 89:
        return bat.u_comp;
    case 99:
        return bat.u_cap;
    default:
        return (s16)GetVChannelSum(AdcChannelOf(id));
    }
}

static u8 ValueMode() {
    return RecIn.mode & LOG_MODE_VALUE;
}

// Average adds the samples up, peak keeps the extreme seen, and last keeps the latest sample.
static void SampleChannel(u8 c) {
    s16 v = ChannelValue(c);
    switch (ValueMode()) {
    case LOG_MODE_AVERAGE:
        RecIn.acc[c] += v;
        break;
    case LOG_MODE_PEAK:
        // Oxygen is dangerous when it drops, so its peak is the minimum.
        if (RecIn.ga[c] == GA_O2 ? v < RecIn.acc[c] : v > RecIn.acc[c])
            RecIn.acc[c] = v;
        break;
    default:
        RecIn.acc[c] = v;
        break;
    }
}

// 'H' also sets the channels up from the configuration; 'H' and 'V' restart
// the interval and the accumulators.
static void InitRecIn(char kind) {
    if (kind == 'H') {
        sim_log("Logger: Init control structure\n");
        RecIn.mode = (u8)(i2c_int[INT_LOGGER_MODE] & (LOG_MODE_VALUE | LOG_MODE_STOP_FULL));
        if (i2c_int[INT_BLIP])
            RecIn.mode |= LOG_MODE_BLIP;
        RecIn.mode |= mode_events & (LOG_EVENT_NEW_START | LOG_EVENT_SERVICE);
        RecIn.channels = 0;
        // Rejected ids take no slot. The list ends at its 12th entry, at the end mark, or when six
        // channels are taken.
        for (u8 i = 0; i < LOG_LIST_SIZE && RecIn.channels < LOG_CHANNELS; i++) {
            u8 id = i2c_int[INT_LOGGER_CHANNELS + i];
            if (id == LOG_END_OF_LIST)
                break;
            // Peak mode keeps only readings 0-9, since those are the channels Logger_Task samples
            // at full speed.
            if (ValueMode() == LOG_MODE_PEAK && id > 9)
                continue;
            u8 c = RecIn.channels;
            if (!CheckChannel(id, &RecIn.ga[c], &RecIn.ge[c], &RecIn.pot[c]))
                continue;
            RecIn.id[c] = id;
            RecIn.events[c] = 0;
            RecIn.channels++;
        }
        sim_log("  %d channels selected for logging\n", RecIn.channels);
        sim_log("    mode: 0x%02x\n", RecIn.mode);
    }
    logger_interval_ctr = IntGet16(INT_LOGGER_INTERVAL);
    // Matching ctr_last to the reloaded counter makes Logger_Task wait for the first tick. With
    // interval 60 this gives 60 samples, the last one at 0.
    RecIn.ctr_last = logger_interval_ctr;
    RecIn.count = 0;
    for (u8 c = 0; c < LOG_CHANNELS; c++) {
        RecIn.status[c] = 0;
        RecIn.acc[c] = 0;
        if (ValueMode() == LOG_MODE_PEAK)
            RecIn.acc[c] = RecIn.ga[c] == GA_O2 ? 32767 : -32768;
    }
}

// ---------------------------------------------------------------------------
// Recording

static void WriteHeader() {
    sim_log("LoggerWrite: Header (block #%d)\n", RecIn.current);
    CopyBytes(DataRecBlk.position, i2c_txt, 2 * TEXT_SIZE);
    DataRecBlk.mode = RecIn.mode;
    DataRecBlk.start_time = GetSeconds();
    DataRecBlk.interval = IntGet16(INT_LOGGER_INTERVAL);
    DataRecBlk.entries = 0;
    DataRecBlk.channels = RecIn.channels;
    for (u8 c = 0; c < RecIn.channels; c++) {
        log_channel_t* ch = &DataRecBlk.ch[c];
        ch->ga = RecIn.ga[c];
        ch->ge = RecIn.ge[c];
        ch->pot = RecIn.pot[c];
        ch->status_bits = 0;
        ch->valid_bits = 0;
        RecIn.events[c] = RecIn.id[c] < NSENSORS ? srv_events[RecIn.id[c]] : 0;
        ch->events = RecIn.events[c];
    }
    // Service events go only to gas channels. They and the mode events are cleared once captured,
    // so each lands in one header.
    ClrSrvEvents();
    mode_events = 0;
}

static void WriteValues() {
    u8 e = DataRecBlk.entries;
    sim_log("LoggerWrite: Value (block #%d) (entry #%d)\n", RecIn.current, e);
    for (u8 c = 0; c < RecIn.channels; c++) {
        log_channel_t* ch = &DataRecBlk.ch[c];
        s32 v = RecIn.acc[c];
        // In last and peak modes count is always 1 here, since Logger_Task clears it before each
        // sample. In average mode, 60 samples summing 1200 give 20.
        if (RecIn.count)
            v /= RecIn.count;
        else
            sim_log("  sumctr = 0\n");
        ch->value[e] = (s16)v;
        if (RecIn.status[c] & 0x2FFF) // every alarm and fault bit, not warm-up
            ch->status_bits |= (u16)(1u << e);
        // Channels without a status (device values) always count as valid.
        if (!(RecIn.status[c] & ST_WUP))
            ch->valid_bits |= (u16)(1u << e);
    }
    DataRecBlk.entries++;
}

static void IntervalEnd() {
    // 'N' opens the next block only at the end of that block's first interval, so start_time is
    // taken when the first entry is written. Reaching start overwrites the oldest block by moving
    // start on.
    if (RecIn.state == 'N') {
        u8 next = NextBlock(RecIn.current);
        sim_log("LoggerWrite: Next block\n");
        if (next == RecIn.start && (RecIn.mode & LOG_MODE_STOP_FULL))
            return; // full: the counter stays at 0, nothing more is sampled
        RecIn.current = next;
        if (RecIn.current == RecIn.start)
            RecIn.start = NextBlock(RecIn.start);
        RecIn.state = 'H';
        sim_log("  new block #%d\n", RecIn.current);
    }
    if (RecIn.state == 'H') {
        WriteHeader();
        RecIn.state = 'V';
    }
    WriteValues();
    // A block is stored only once its fifteenth entry is in; until then it exists only in
    // DataRecBlk.
    if (DataRecBlk.entries < LOG_ENTRIES) {
        InitRecIn('V');
        return;
    }
    sim_log("Logger: Writing block #%d to EEPROM\n", RecIn.current);
    WriteBlock(RecIn.current, &DataRecBlk);
    InitRecIn('H');
    RecIn.state = 'N';
}

void Logger_Task() {
    if (!initialised)
        return;
    // Peak mode follows the gas readings at full speed.
    if (ValueMode() == LOG_MODE_PEAK)
        for (u8 c = 0; c < RecIn.channels; c++)
            if (RecIn.id[c] <= 9)
                SampleChannel(c);
    // Each change of the counter is one sample; 0 closes the interval, and InitRecIn reloads the
    // counter.
    u16 ctr = logger_interval_ctr;
    if (ctr == RecIn.ctr_last)
        return;
    RecIn.ctr_last = ctr;
    for (u8 c = 0; c < RecIn.channels; c++) {
        if (ValueMode() != LOG_MODE_AVERAGE)
            RecIn.count = 0;
        SampleChannel(c);
    }
    RecIn.count++;
    if (ctr == 0)
        IntervalEnd();
}

// ---------------------------------------------------------------------------
// Initialisation

u8 LoggerLoadFromEEPROM() {
    u8 p[2];
    // Pointers outside the ring count as bad too.
    if (I2C_Read_2x(I2C_EEP_INT, LOG_POINTER_ADDR, p, 2) || p[0] >= LOG_BLOCKS ||
        p[1] >= LOG_BLOCKS) {
        RecIn.start = RecIn.current = 0;
        DataRecBlk.entries = 0;
        return LOG_LOAD_POINTERS_BAD;
    }
    RecIn.start = p[0];
    RecIn.current = p[1];
    // A block that fails its check is dropped: entries 0 makes LoggerInit start a new header on
    // it.
    if (ReadBlock(RecIn.current, &DataRecBlk)) {
        DataRecBlk.entries = 0;
        return LOG_LOAD_BLOCK_BAD;
    }
    return LOG_LOAD_OK;
}

static void LoggerClear() {
    sim_log("LoggerInit: Clear\n");
    RecIn.start = RecIn.current = 0;
    DataRecBlk.entries = 0;
    // Only a first clear writes the EEPROM. Later clears reset RAM only, and the pointers reach
    // the EEPROM at the next LoggerSaveToEEPROM.
    if (!initialised) {
        WritePointers();
        WriteBlock(0, &DataRecBlk);
    }
    initialised = 1;
    RecIn.state = 'H';
    InitRecIn('H');
}

void LoggerInit(char kind) {
    switch (kind) {
    case 'R':
        sim_log("LoggerInit: Read\n");
        if (LoggerLoadFromEEPROM() == LOG_LOAD_POINTERS_BAD) {
            sim_log("  reading failed ... clearing logger\n");
            LoggerClear();
            return;
        }
        // A bad current block still counts as loaded; its entries are 0, so recording starts over
        // in it.
        initialised = 1;
        sim_log("LoggerInit: Next block\n");
        break;
    case 'N':
        sim_log("LoggerInit: Next block\n");
        break;
    case 'S':
        sim_log("LoggerInit: Service\n");
        break;
    case 'C':
        LoggerClear();
        return;
    default:
        InitRecIn('H');
        return;
    }
    if (DataRecBlk.entries == 0) {
        sim_log("  block empty, new header only\n");
        RecIn.state = 'H';
    } else {
        // The RAM block keeps its entries: it stays the copy the reader gets
        // of the block at `current`, and a later initialisation before the
        // next block begins must not take the stored block for an empty one
        // and record over it. The next header clears it.
        sim_log("  saving used block %d, select next one\n", RecIn.current);
        WriteBlock(RecIn.current, &DataRecBlk);
        RecIn.state = 'N';
    }
    InitRecIn('H');
}

void LoggerSaveToEEPROM() {
    if (!initialised)
        return;
    WritePointers();
    sim_log("Logger: Writing block #%d to EEPROM\n", RecIn.current);
    WriteBlock(RecIn.current, &DataRecBlk);
}

void ClrSrvEvents() {
    for (u8 s = 0; s < NSENSORS; s++)
        srv_events[s] = 0;
}

void SetModeEvents(char kind) {
    // 'N' replaces any pending service event; 'S' adds to it.
    if (kind == 'N')
        mode_events = LOG_EVENT_NEW_START;
    else if (kind == 'S')
        mode_events |= LOG_EVENT_SERVICE;
}

void SetSrvEvent(u8 sensor, u8 event) {
    // Sensor or event numbers out of range are ignored.
    if (sensor < NSENSORS && event < 8)
        srv_events[sensor] |= (u8)(1u << event);
}

// ---------------------------------------------------------------------------
// Reading

// The reader's block into TxD after the sequence number; stored blocks with a
// bad check are passed over. 0 or the bus code.
static u8 SendBlock() {
    for (;;) {
        // The current block comes from RAM, since its stored copy can lag behind. Stored blocks
        // that fail their check are skipped with seq still counted, so the PC sees the gap. The
        // loop ends at current at the latest.
        if (RecOut.block == RecIn.current) {
            CopyBytes(TxD + 2, &DataRecBlk, LOG_BLOCK_SIZE);
            return 0;
        }
        u8 err = ReadBlock(RecOut.block, TxD + 2);
        if (err != I2C_ERR_CHECK)
            return err;
        TriggerWatchdog();
        RecOut.block = NextBlock(RecOut.block);
        RecOut.seq++;
    }
}

u16 LoggerRead(u8 cmd) {
    switch (cmd) {
    case 'S':
        RecOut.block = RecIn.start;
        RecOut.seq = 1;
        break;
    case 'R':
        // Repeat sends the same block again, except at current with seq 1 or 2, where it starts
        // over from start.
        if (RecOut.block == RecIn.current && RecOut.seq <= 2) {
            RecOut.block = RecIn.start;
            RecOut.seq = 1;
        }
        break;
    case 'A':
        break;
    default:
        // Past current there is nothing more, and 0 ends the read.
        if (RecOut.block == RecIn.current)
            return 0;
        RecOut.block = NextBlock(RecOut.block);
        RecOut.seq++;
        break;
    }
    if (SendBlock())
        return 0;
    // The sequence number goes low byte first.
    TxD[0] = (u8)RecOut.seq;
    TxD[1] = (u8)(RecOut.seq >> 8);
    const log_block_t* blk = (const log_block_t*)(TxD + 2);
    // An empty block also replies 0. Six channels give 2 + 44 + 240 = 286 bytes, the whole block
    // plus the sequence number.
    if (blk->channels < 1 || blk->channels > LOG_CHANNELS || blk->entries < 1)
        return 0;
    return LOG_REPLY_SIZE(blk->channels);
}

u16 LoggerCharge(char kind) {
    // Counts the blocks from start to current around the ring: start 10 and current 5 give 109, so
    // 'B' returns 110 and 'P' returns 10900 / 113 = 96.
    u8 used = (u8)((RecIn.current + LOG_BLOCKS - RecIn.start) % LOG_BLOCKS);
    if (kind == 'B')
        return (u16)(used + 1);
    if (kind == 'P')
        return (u16)(used * 100 / (LOG_BLOCKS - 1));
    return 0;
}
