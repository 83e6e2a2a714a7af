/*
 * Runs a half-duplex serial protocol. UART_Receive takes each incoming byte and builds the frame
 * in one of COM_RX_SLOTS slots. UART_Com then checks and acts on the oldest complete frame and
 * starts the next queued reply. StartReply builds that reply in TxD, UART_Transmit sends it byte
 * by byte, and UART_Transmit_Complete ends it. A frame is 'O','R','N', a variant character ('3'
 * PC, '5' pump), an object number, a byte holding the type in its top three bits and the length's
 * upper five bits, the length's low byte, the data, and two check bytes. Writes act at once and
 * queue an acknowledgement; reads are queued with their slot held, so the query bytes are still
 * there when the reply is built.
 */
#include "com.h"

#include "adc.h"
#include "clk.h"
#include "cnv.h"
#include "crc.h"
#include "css.h"
#include "ds.h"
#include "eep.h"
#include "hardware.h"
#include "i2c.h"
#include "intervals.h"
#include "ioavr.h"
#include "keyboard.h"
#include "log.h"
#include "main.h"
#include "msr.h"
#include "rv4.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "srv.h"

// Reloaded to COM_RX_TIMEOUT on every received byte; UART_Com abandons a partly received frame
// once this reads zero.
u8 com_rx_timeout;
// State of the frame being received; while its state is not RX_IDLE it owns the slot index
// RxC.slot.
com_rx_t RxC;
// A slot goes FREE, RECEIVING, COMPLETE, then back to FREE, or to REPLY while a queued read still
// needs its query bytes.
com_frame_t RxF[COM_RX_SLOTS];
// Data bytes of each slot, which also serve as the query of a queued read.
u8 RxD[COM_RX_SLOTS][COM_RXD_SIZE];
com_tx_t TxC;
// Reply data, written by ReadObject and StartReply and sent by UART_Transmit.
u8 TxD[COM_TXD_SIZE];
// Pending replies in arrival order; TxC_Fifo_ctr counts the entries in use from index 0.
com_fifo_t TxC_Fifo[COM_FIFO_SIZE];
u8 TxC_Fifo_ctr;
u8 protocol_error;
// Error code waiting for its COM_OBJ_ERROR reply; zero means none is pending.
u8 RxD_Error;
u32 cookie;
// Access level set by WriteObj2: 0, 12, 22, 32, 42 or 52.
u8 security;
char security_code[5];
access_codes_t access_codes;

// Stamps each completed frame and wraps at 256, so OldestComplete compares stamps by signed
// difference.
static u8 rx_seq;

// Receiver states.
#define RX_IDLE 0
// The states follow wire order, and any unexpected start character returns to RX_IDLE.
#define RX_R (-1)
#define RX_N (-2)
#define RX_VARIANT (-3)
#define RX_OBJ (-4)
#define RX_LEN_HI (-5)
#define RX_LEN_LO (-6)
#define RX_DATA (-7)
#define RX_CHK1 (-8)
#define RX_CHK2 (-9)

// Transmitter states.
#define TX_IDLE 0
#define TX_O (-1)
#define TX_R (-2)
#define TX_N (-3)
#define TX_VARIANT (-4)
#define TX_OBJ (-5)
#define TX_LEN_HI (-6)
#define TX_LEN_LO (-7)
#define TX_DATA (-8)
#define TX_CHK1 (-9)
#define TX_CHK2 (-10)
#define TX_DONE (-11) // last byte out, waiting for transmit complete

#define TX_ENABLE_MASK 0x04 // PORTE bit 2 drives the line driver
#define UCSR_TXC 0x40

// ---- little helpers --------------------------------------------------------------

static u16 Get16(const u8* p) {
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    return (u16)(p[0] | (p[1] << 8));
}
static u32 Get32(const u8* p) {
    // Low word first, so bytes 78 56 34 12 give 0x12345678.
    return (u32)Get16(p) | ((u32)Get16(p + 2) << 16);
}
static void Put16(u8* p, u16 v) {
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}
static void Put32(u8* p, u32 v) {
    Put16(p, (u16)v);
    Put16(p + 2, (u16)(v >> 16));
}
static void Copy(void* d, const void* s, u16 n) {
    u8* dp = (u8*)d;
    const u8* sp = (const u8*)s;
    for (u16 i = 0; i < n; i++)
        dp[i] = sp[i];
}
static void Fill(void* d, u8 v, u16 n) {
    u8* dp = (u8*)d;
    for (u16 i = 0; i < n; i++)
        dp[i] = v;
}
// Returns 1 when all n byte pairs are equal, and also when n is zero.
static u8 Same(const void* a, const void* b, u16 n) {
    const u8* ap = (const u8*)a;
    const u8* bp = (const u8*)b;
    for (u16 i = 0; i < n; i++)
        if (ap[i] != bp[i])
            return 0;
    return 1;
}

static u8 VariantChar(u8 variant) {
    return variant == COM_VARIANT_PUMP ? '5' : '3';
}
static u16 CheckStart(u8 variant) {
    return variant == COM_VARIANT_PUMP ? 0xFFFF : 0x3418;
}
// Pump frames run CRC16CCITT from 0xFFFF; PC frames run CRC16ORN from the start value CheckStart
// gives them.
static u16 CheckStep(u8 variant, u16 c, u8 b) {
    return variant == COM_VARIANT_PUMP ? CRC16CCITT(c, b) : CRC16ORN(c, b);
}

// Check value over start characters, variant, object, both length bytes and
// the data, as the two bytes go on the wire.
static void FrameCheck(u8 variant, u8 obj, u8 len_hi, u8 len_lo, const u8* data, u16 n, u8* chk) {
    u16 c = CheckStart(variant);
    c = CheckStep(variant, c, 'O');
    c = CheckStep(variant, c, 'R');
    c = CheckStep(variant, c, 'N');
    c = CheckStep(variant, c, VariantChar(variant));
    c = CheckStep(variant, c, obj);
    c = CheckStep(variant, c, len_hi);
    c = CheckStep(variant, c, len_lo);
    for (u16 i = 0; i < n; i++)
        c = CheckStep(variant, c, data[i]);
    // Pump frames send the high byte first and PC frames the low byte first; for c = 0xABCD the
    // wire shows AB CD or CD AB respectively.
    if (variant == COM_VARIANT_PUMP) {
        chk[0] = (u8)(c >> 8);
        chk[1] = (u8)c;
    } else {
        chk[0] = (u8)c;
        chk[1] = (u8)(c >> 8);
    }
}

// ---- receiving -------------------------------------------------------------------

static u8 FreeSlot() {
    // Lowest free slot, or COM_NO_SLOT when every slot is taken.
    for (u8 s = 0; s < COM_RX_SLOTS; s++)
        if (RxF[s].state == COM_SLOT_FREE)
            return s;
    return COM_NO_SLOT;
}

// Indexes not below COM_RX_SLOTS are ignored, so queue entries made without a slot can be passed
// here unchecked.
static void ReleaseSlot(u8 s) {
    if (s < COM_RX_SLOTS)
        RxF[s].state = COM_SLOT_FREE;
}

static void RxAbandon() {
    // Only a non-idle receiver owns RxC.slot; in RX_IDLE the index may be stale and must not be
    // freed.
    if (RxC.state != RX_IDLE)
        ReleaseSlot(RxC.slot);
    RxC.state = RX_IDLE;
}

static void RxFinish() {
    RxC.state = RX_IDLE;
    // The header is copied into the slot only at the end, and the slot is marked COMPLETE last,
    // because OldestComplete selects slots by that state alone.
    com_frame_t* f = &RxF[RxC.slot];
    if (RxC.type & COM_TYPE_FROM_DEVICE) {
        // Our own direction: an echo, read to its end and dropped.
        f->state = COM_SLOT_FREE;
        return;
    }
    f->obj = RxC.obj;
    f->type = RxC.type;
    f->variant = RxC.variant;
    f->overflow = RxC.overflow;
    f->len = RxC.len;
    f->chk[0] = RxC.chk[0];
    f->chk[1] = RxC.chk[1];
    f->seq = rx_seq++;
    f->state = COM_SLOT_COMPLETE;
}

void UART_Receive() {
    u8 c = UDR1;
    // Any byte reloads the timeout, so only a gap inside a frame abandons it.
    com_rx_timeout = COM_RX_TIMEOUT;
    switch (RxC.state) {
    case RX_IDLE:
        // In idle, every byte other than 'O' is ignored, so line noise between frames is skipped.
        if (c == 'O') {
            u8 s = FreeSlot();
            // Both slots busy: the frame is lost, as on an overrun.
            if (s != COM_NO_SLOT) {
                RxC.slot = s;
                RxF[s].state = COM_SLOT_RECEIVING;
                RxC.state = RX_R;
            }
        }
        break;
    case RX_R:
        if (c == 'R')
            RxC.state = RX_N;
        else
            RxAbandon();
        break;
    case RX_N:
        if (c == 'N')
            RxC.state = RX_VARIANT;
        else
            RxAbandon();
        break;
    case RX_VARIANT:
        if (c == '3') {
            RxC.variant = COM_VARIANT_PC;
            RxC.state = RX_OBJ;
        } else if (c == '5' && !device.pump_protocol_off) {
            RxC.variant = COM_VARIANT_PUMP;
            RxC.state = RX_OBJ;
        } else {
            RxAbandon();
        }
        break;
    case RX_OBJ:
        RxC.obj = c;
        RxC.state = RX_LEN_HI;
        break;
    case RX_LEN_HI:
        // Example: 0x41 then 0x02 give type 0x40 and length 0x102 = 258, so the length is at most
        // 8191.
        RxC.type = (u8)(c & 0xE0);
        RxC.len = (u16)((c & 0x1F) << 8);
        RxC.state = RX_LEN_LO;
        break;
    case RX_LEN_LO:
        RxC.len = (u16)(RxC.len + c);
        RxC.overflow = 0;
        RxC.idx = 0;
        // A zero length goes straight to the check bytes.
        RxC.state = RxC.len ? RX_DATA : RX_CHK1;
        break;
    case RX_DATA:
        if (RxC.idx < COM_RXD_SIZE) {
            // Echo data is counted but not stored, since RxFinish drops the frame anyway.
            if (!(RxC.type & COM_TYPE_FROM_DEVICE))
                RxD[RxC.slot][RxC.idx] = c;
        } else {
            // Counted but not kept: the frame is read to its end and refused.
            RxC.overflow = 1;
        }
        // idx counts every byte, including those past COM_RXD_SIZE, so the frame's end is still
        // found when it overflows.
        RxC.idx++;
        if (RxC.idx >= RxC.len)
            RxC.state = RX_CHK1;
        break;
    case RX_CHK1:
        RxC.chk[0] = c;
        RxC.state = RX_CHK2;
        break;
    case RX_CHK2:
        RxC.chk[1] = c;
        RxFinish();
        break;
    default:
        RxAbandon();
        break;
    }
}

void UART_EnableRx() {
    UCSR1B = COM_UCSR_RECEIVE;
}

// ---- reply queue -----------------------------------------------------------------

static u8 FifoInSlot(u8 obj, u8 type, u8 variant, u8 slot) {
    // Returns 0 and queues nothing when the queue is full; callers treat that as "no reply".
    if (TxC_Fifo_ctr >= COM_FIFO_SIZE)
        return 0;
    com_fifo_t* e = &TxC_Fifo[TxC_Fifo_ctr++];
    e->obj = obj;
    e->type = type;
    e->variant = variant;
    e->slot = slot;
    return 1;
}

u8 FifoIn(u8 obj, u8 type, u8 variant) {
    return FifoInSlot(obj, type, variant, COM_NO_SLOT);
}

static void FifoOut(com_fifo_t* e) {
    *e = TxC_Fifo[0];
    for (u8 i = 1; i < TxC_Fifo_ctr; i++)
        TxC_Fifo[i - 1] = TxC_Fifo[i];
    TxC_Fifo_ctr--;
}

// ---- objects ---------------------------------------------------------------------

// Low nibble language (above 2 is English), high nibble region (0 or 1).
static void SetLocale(u8 b) {
    // Example: 0x13 gives lang 3, so sprache 1, and region 1, so lel_standard 1; 0x25 gives
    // sprache 1 and lel_standard 0.
    u8 lang = b & 0x0F;
    u8 region = b >> 4;
    sprache = lang > 2 ? 1 : lang;
    device.lel_standard = region > 1 ? 0 : region;
}

// The same ranges WriteObj1 requires for the position text (0 to 99) and the name text (200 to
// 209).
static u8 ValidTextIndex(u8 t) {
    return t <= 99 || (t >= 200 && t <= 209);
}

static u8 ReadObj1(u8* d) {
    // 36-byte layout: four identity characters, byte 4 zero, a fixed word at 5, serial at 7, next
    // inspection at 11, locale at 15, a 16-byte text at 16, then position text, name text, options
    // and sensor enable at 32 to 35.
    Fill(d, 0, 36);
    d[0] = 'K';
    d[1] = '7';
    d[2] = '3';
    d[3] = '0';
    Put16(d + 5, 344);
    Put32(d + 7, IntGet32(INT_SERIAL));
    Put32(d + 11, IntGet32(INT_NEXT_INSPECTION));
    d[15] = i2c_int[INT_LOCALE];
    Copy(d + 16, &i2c_int[INT_TEXT], 16);
    d[32] = i2c_int[INT_POSITION_TEXT];
    d[33] = i2c_int[INT_NAME_TEXT];
    d[34] = i2c_int[INT_OPTIONS];
    d[35] = i2c_int[INT_SENSOR_ENABLE];
    return 36;
}

static u8 WriteObj1(const u8* d, u16 n) {
    if (n != 36)
        return COM_ERR_LENGTH;
    // The selected texts are read first, so a failure changes nothing.
    char pos[TEXT_SIZE];
    char name[TEXT_SIZE];
    // Only a selection that changes is checked and loaded, so resending the current index never
    // needs a readable text.
    u8 pos_changed = d[32] != i2c_int[INT_POSITION_TEXT];
    u8 name_changed = d[33] != i2c_int[INT_NAME_TEXT];
    if (pos_changed && (d[32] > 99 || Para_Text_Read(d[32], pos)))
        return COM_ERR_MEMORY;
    if (name_changed && (d[33] < 200 || d[33] > 209 || Para_Text_Read(d[33], name)))
        return COM_ERR_MEMORY;

    IntSet32(INT_SERIAL, Get32(d + 7));
    IntSet32(INT_NEXT_INSPECTION, Get32(d + 11));
    i2c_int[INT_LOCALE] = d[15];
    Copy(&i2c_int[INT_TEXT], d + 16, 16);
    // The last of the 16 text bytes is forced to zero so the stored text is always terminated.
    i2c_int[INT_TEXT + 15] = 0;
    i2c_int[INT_OPTIONS] = d[34];
    if (pos_changed) {
        i2c_int[INT_POSITION_TEXT] = d[32];
        Copy(i2c_txt, pos, TEXT_SIZE);
    }
    if (name_changed) {
        i2c_int[INT_NAME_TEXT] = d[33];
        Copy(i2c_txt + TEXT_SIZE, name, TEXT_SIZE);
    }
    SetLocale(d[15]);
    if (Para_Intern_Write_Unprotected())
        return COM_ERR_MEMORY;
    // The logger is restarted with 'N' when the position or name text changed.
    if (pos_changed || name_changed)
        LoggerInit('N');
    return 0;
}

static u8 CodeIs(const u8* d, const char* code) {
    // A code whose four bytes are all zero never matches, so an unset entry grants no level.
    u8 set = 0;
    for (u8 i = 0; i < 4; i++)
        set |= (u8)code[i];
    return set && Same(d, code, 4);
}

static u8 WriteObj2(const u8* d, u16 n) {
    if (n == 2) {
        // d[1] is scaled by 25, so 4 gives 100; key 6 also sets the switch-off request.
        KeyInject(d[0], (s16)(d[1] * 25));
        if (d[0] == 6)
            device.run_flags |= RUN_SWITCH_OFF;
        return 0;
    }
    if (n != 4)
        return COM_ERR_LENGTH;
    // Four spaces drop to level 0; otherwise the codes are tried in order level12, level22, then
    // the three service codes.
    if (Same(d, "    ", 4)) {
        security = 0;
    } else if (CodeIs(d, access_codes.level12)) {
        security = 12;
    } else if (CodeIs(d, access_codes.level22)) {
        security = 22;
    } else {
        for (u8 i = 0; i < 3; i++) {
            if (CodeIs(d, access_codes.service[i])) {
                // Service entry i gives level 32, 42 or 52 and fills security_code from that
                // entry's day offset.
                security = (u8)(32 + 10 * i);
                TimeCode(access_codes.day_offset[i], security_code);
                break;
            }
        }
    }
    // An unmatched code leaves security unchanged and is still acknowledged.
    return 0;
}

static u8 WriteObj3(const u8* d, u16 n) {
    if (n != 4)
        return COM_ERR_LENGTH;
    u32 t = Get32(d);
    SetSeconds(t);
    u8 rc = 0;
    // The clock chip is written unless RUN_NO_RTC_SYNC is set; the clock error and the operating
    // hours are updated only when no write failed.
    if (!(device.run_flags & RUN_NO_RTC_SYNC))
        rc = ClockWrite(t);
    if (rc)
        return COM_ERR_MEMORY;
    device.errors &= (u8)~DEV_ERR_CLOCK;
    IncreaseAllOperatingHours();
    return 0;
}

static u8 WriteObj4(const u8* d, u16 n) {
    // An empty write restores the default settings block.
    if (n == 0)
        return Para_Intern_Set() ? COM_ERR_MEMORY : 0;
    if (n != INT_SIZE)
        return COM_ERR_LENGTH;
    // The whole block is taken as sent, and the locale byte inside it is applied at once.
    Copy(i2c_int, d, INT_SIZE);
    SetLocale(d[INT_LOCALE]);
    return Para_Intern_Write_Unprotected() ? COM_ERR_MEMORY : 0;
}

// Query is one gas-table index; the reply echoes it, followed by the table entry.
static u8 ReadObj5(const u8* q, u16 qn, u8* d, u16* len) {
    if (qn != 1)
        return COM_ERR_LENGTH;
    I2C_GAS_STRUCT g;
    if (Para_Gastab_Read(q[0], &g))
        return COM_ERR_MEMORY;
    d[0] = q[0];
    Copy(d + 1, &g, sizeof(g));
    *len = (u16)(1 + sizeof(g));
    return 0;
}

static u8 WriteObj5(const u8* d, u16 n) {
    if (n == 0)
        return Para_Gastab_Set() ? COM_ERR_MEMORY : 0;
    if (n != 1 + sizeof(I2C_GAS_STRUCT))
        return COM_ERR_LENGTH;
    I2C_GAS_STRUCT g;
    Copy(&g, d + 1, sizeof(g));
    return Para_Gastab_Write(d[0], &g) ? COM_ERR_MEMORY : 0;
}

// One text on the wire: its index byte followed by TEXT_SIZE text bytes.
#define TEXT_GROUP (1 + TEXT_SIZE)
#define TEXT_GROUPS_MAX 10

static u8 ReadObj6(const u8* q, u16 qn, u8* d, u16* len) {
    if (qn > TEXT_GROUPS_MAX)
        return COM_ERR_LENGTH;
    u16 n = 0;
    for (u16 i = 0; i < qn; i++) {
        // Invalid indexes are skipped without error, so the query {5, 150, 201} gives two groups.
        if (!ValidTextIndex(q[i]))
            continue;
        d[n] = q[i];
        if (Para_Text_Read(q[i], (char*)d + n + 1))
            return COM_ERR_MEMORY;
        n = (u16)(n + TEXT_GROUP);
    }
    *len = n;
    return 0;
}

static u8 WriteObj6(const u8* d, u16 n) {
    if (n == 0)
        return Para_Text_Set() ? COM_ERR_MEMORY : 0;
    // Up to ten whole groups; a length not a multiple of TEXT_GROUP is refused before anything is
    // written.
    if (n > TEXT_GROUP * TEXT_GROUPS_MAX || n % TEXT_GROUP)
        return COM_ERR_LENGTH;
    u8 selected = 0;
    for (u16 g = 0; g < n; g = (u16)(g + TEXT_GROUP)) {
        u8 t = d[g];
        char text[TEXT_SIZE];
        Copy(text, d + g + 1, TEXT_SIZE);
        // Before each write after the first, waits Delay(10).
        if (g)
            Delay(10);
        // A failure stops here, leaving the earlier groups already written.
        if (Para_Text_Write(t, text))
            return COM_ERR_MEMORY;
        // When a rewritten text is the one selected as position or name, its RAM copy in i2c_txt
        // is refreshed and the logger restarted.
        if (t == i2c_int[INT_POSITION_TEXT]) {
            Copy(i2c_txt, text, TEXT_SIZE);
            selected = 1;
        }
        if (t == i2c_int[INT_NAME_TEXT]) {
            Copy(i2c_txt + TEXT_SIZE, text, TEXT_SIZE);
            selected = 1;
        }
    }
    if (selected)
        LoggerInit('N');
    return 0;
}

static u8 WriteObj8(const u8* d, u16 n) {
    if (n != 4)
        return COM_ERR_LENGTH;
    u16 bump = Get16(d);
    u16 cal = Get16(d + 2);
    // Both intervals must be 0 to 365; either value out of range changes nothing.
    if (bump >= 366 || cal >= 366)
        return COM_ERR_RANGE;
    IntSet16(INT_BUMP_INTERVAL, bump);
    IntSet16(INT_CAL_INTERVAL, cal);
    // IntervalInfo runs only after a successful write.
    if (Para_Intern_Write())
        return COM_ERR_MEMORY;
    IntervalInfo();
    return 0;
}

#define SENSOR_OBJ_SIZE 166

// Stores n signed values as little-endian words, 2n bytes.
static void PutTable(u8* d, const s16* t, u8 n) {
    for (u8 i = 0; i < n; i++)
        Put16(d + 2 * i, (u16)t[i]);
}

// Objects 10-17: everything the instrument knows about one sensor.
static u8 ReadSensorObj(u8 s, const u8* q, u16 qn, u8* d, u16* len) {
    // Query is empty or one byte; a nonzero byte asks for raw calibration days.
    if (qn > 1)
        return COM_ERR_LENGTH;
    *len = 0;
    // A sensor without loaded parameters gives an empty reply, not an error.
    if (s >= NSENSORS || !(sensors[s].flags & SEN_FLAG_PARA_LOADED))
        return 0;
    u8 raw = qn == 1 && q[0] != 0;
    // 166-byte layout: head struct at 0, LT struct at 18, gas struct at 25, calibration at 48,
    // tables at 72, 90 and 108; bytes from 142 up stay zero.
    Fill(d, 0, SENSOR_OBJ_SIZE);

    u8 head[DIR_MAX_LEN];
    if (ReadDirAndPointee(ChipOfSensor(s), DIR_MK, head) || dir.len != sizeof(SEN_MK_STRUCT))
        return COM_ERR_MEMORY;
    Copy(d, head, sizeof(SEN_MK_STRUCT));
    Copy(d + 18, &phys_lt[Logical2Physical(s)], sizeof(SEN_LT_STRUCT));
    Copy(d + 25, &sensors[s].sgas, sizeof(SEN_GAS_STRUCT));

    SEN_CAL_STRUCT cal;
    if (Para_Cal_to_RAM(s, &cal))
        return COM_ERR_MEMORY;
    if (!raw) {
        for (u8 i = 0; i < 3; i++) {
            // Unless raw was asked for, bit 15 of every zero and span day is cleared.
            cal.zero_day[i] &= 0x7FFF;
            cal.span_day[i] &= 0x7FFF;
        }
    }
    // With no zero calibration day recorded, the current zero value is reported; likewise the
    // current span value unless both span day and value are set.
    if (cal.zero_day[0] == 0)
        cal.zero_val[0] = sensors[s].sgas.zero_akt;
    if (cal.span_day[0] != 0 && cal.span_val[0] != 0)
        cal.span_val[0] = CssFactorize(s, cal.span_val[0]);
    else
        cal.span_val[0] = sensors[s].sgas.span_akt;
    Copy(d + 48, &cal, sizeof(cal));

    // 9, 9 and 17 words: 18, 18 and 34 bytes, ending at byte 142.
    PutTable(d + 72, ec_pl_atk[s], 9);
    PutTable(d + 90, ec_pl_mtk[s], 9);
    PutTable(d + 108, ec_pl_lin[s], 17);
    *len = SENSOR_OBJ_SIZE;
    return 0;
}

static u8 ReadObj20(u8* d) {
    // 18-byte layout: mode, 2-byte interval, 12 channel bytes, then two LoggerCharge values at 15
    // and 17.
    d[0] = i2c_int[INT_LOGGER_MODE];
    Copy(d + 1, &i2c_int[INT_LOGGER_INTERVAL], 2);
    Copy(d + 3, &i2c_int[INT_LOGGER_CHANNELS], 12);
    Put16(d + 15, LoggerCharge('B'));
    d[17] = (u8)LoggerCharge('P');
    return 18;
}

static u8 WriteObj20(const u8* d, u16 n) {
    if (n != 18)
        return COM_ERR_LENGTH;
    // Unchanged settings return at once, without a memory write or a logger restart.
    if (d[0] == i2c_int[INT_LOGGER_MODE] && Same(d + 1, &i2c_int[INT_LOGGER_INTERVAL], 2) &&
        Same(d + 3, &i2c_int[INT_LOGGER_CHANNELS], 12))
        return 0;
    i2c_int[INT_LOGGER_MODE] = d[0];
    u16 interval = Get16(d + 1);
    // An interval of zero is stored as 1.
    IntSet16(INT_LOGGER_INTERVAL, interval ? interval : 1);
    Copy(&i2c_int[INT_LOGGER_CHANNELS], d + 3, 12);
    if (Para_Intern_Write())
        return COM_ERR_MEMORY;
    LoggerInit('N');
    return 0;
}

static u8 WriteObj21(const u8* d, u16 n) {
    if (n != 1)
        return COM_ERR_LENGTH;
    // 'C' only restarts the logger with 'C'; 'D' and 'E' clear or set option bit 0x40, and any
    // other byte still rewrites the settings block.
    if (d[0] == 'C') {
        LoggerInit('C');
        return 0;
    }
    if (d[0] == 'D')
        i2c_int[INT_OPTIONS] &= (u8)~0x40;
    else if (d[0] == 'E')
        i2c_int[INT_OPTIONS] |= 0x40;
    return Para_Intern_Write() ? COM_ERR_MEMORY : 0;
}

// Copies exactly want bytes into the settings block at ofs and writes the block.
static u8 WriteIntern(u8 ofs, const u8* d, u16 n, u16 want) {
    if (n != want)
        return COM_ERR_LENGTH;
    Copy(&i2c_int[ofs], d, n);
    return Para_Intern_Write() ? COM_ERR_MEMORY : 0;
}

static u8 ServiceCommand(const u8* d, u16 n) {
    if (n != 4)
        return COM_ERR_LENGTH;
    // Layout: command, sub-code, 16-bit little-endian value.
    u8 sub = d[1];
    u16 value = Get16(d + 2);
    switch (d[0]) {
    case 1: {
        u8 rc;
        if (sub == 'S')
            rc = Para_Intern_Set();
        else if (sub == 'W')
            rc = Para_Intern_Write();
        else if (sub == 'R')
            rc = Para_Intern_Read();
        else
            return COM_ERR_NOT_AVAILABLE;
        return rc ? COM_ERR_MEMORY : 0;
    }
    case 3:
        // Stored in RAM only; command 1 with 'W' writes it to memory.
        IntSet16(INT_UREF, value);
        return 0;
    case 4:
        // A reset: the instrument starts again from its reset state.
        ResetDevice();
        return 0;
    case 5:
        return Para_Gastab_Set() ? COM_ERR_MEMORY : 0;
    case 8:
        if (sub != 1)
            return COM_ERR_NOT_AVAILABLE;
        SwitchPellistorMode((u8)value);
        // Succeeds only if the mode read back afterwards equals the requested value.
        return pl.mode == value ? 0 : COM_ERR_NOT_AVAILABLE;
    case 9:
        if (sub != 1 && sub != 2)
            return COM_ERR_NOT_AVAILABLE;
        srv.super_request = sub;
        return 0;
    case 10: {
        if (sub >= NSENSORS)
            return COM_ERR_NOT_AVAILABLE;
        SEN_CAL_STRUCT cal;
        Fill(&cal, 0, sizeof(cal));
        // Sensor sub gets a calibration record dated by value, holding its current zero and span
        // values.
        cal.zero_day[0] = value;
        cal.span_day[0] = value;
        cal.zero_val[0] = sensors[sub].sgas.zero_akt;
        cal.span_val[0] = sensors[sub].sgas.span_akt;
        return Para_RAM_to_Cal(sub, &cal) ? COM_ERR_MEMORY : 0;
    }
    default:
        return COM_ERR_NOT_AVAILABLE;
    }
}

#define RAW_MAX 128

// Raw memory: chips above 2 are addressed by their write address.
static u8 RawChip(u8 chip) {
    // Example: chip 0xA1 becomes 0xA0, while chips 0, 1 and 2 pass unchanged.
    return chip > 2 ? (u8)(chip & 0xFE) : chip;
}

static u8 ReadObj29(const u8* q, u16 qn, u8* d, u16* len) {
    // Query layout: chip, byte count up to RAW_MAX, 16-bit address; the reply echoes these four
    // bytes before the data.
    if (qn != 4 || q[1] > RAW_MAX)
        return COM_ERR_LENGTH;
    u8 chip = RawChip(q[0]);
    u8 n = q[1];
    Copy(d, q, 4);
    *len = 4;
    // Chips 0 and 1 reply with the four header bytes only.
    if (chip <= 1)
        return 0;
    if (I2C_Read(chip, Get16(q + 2), d + 4, n, 'R'))
        return COM_ERR_MEMORY;
    *len = (u16)(4 + n);
    return 0;
}

static u8 WriteObj29(const u8* d, u16 n) {
    if (n < 4 || d[1] > RAW_MAX || n != 4 + d[1])
        return COM_ERR_LENGTH;
    u8 chip = RawChip(d[0]);
    // Chip 1 is acknowledged but nothing is written.
    if (chip == 1)
        return 0;
    u16 addr = Get16(d + 2);
    u8 rc = I2C_Write(chip, addr, d + 4, d[1], 'W');
    // When I2C_Mirror_Offset gives a nonzero offset, the same bytes are also written at addr plus
    // that offset, after the first write succeeded.
    u16 mirror = I2C_Mirror_Offset(chip, addr);
    if (!rc && mirror)
        rc = I2C_Write(chip, (u16)(addr + mirror), d + 4, d[1], 'W');
    return rc ? COM_ERR_MEMORY : 0;
}

// 7-byte block: gas code, unit, power of ten, 16-bit status, 16-bit value.
static void Block(u8* d, u8 code, u8 unit, s8 pot, u16 status, s16 value) {
    d[0] = code;
    d[1] = unit;
    d[2] = (u8)pot;
    Put16(d + 3, status);
    Put16(d + 5, (u16)value);
}

static void Inactive(u8* d) {
    // A block with status 0x8000 and zero code marks an unused position.
    Block(d, 0, 0, 0, 0x8000, 0);
}

static u8 ReadObj30(u8* d) {
    Put32(d, GetSeconds());
    u8* b = d + 4;
    // 4 time bytes plus 12 blocks of 7 make 88.
    for (u8 blk = 0; blk < 12; blk++, b += 7) {
        if (blk < NSENSORS) {
            if (sensors[blk].flags & SEN_FLAG_PARA_LOADED)
                Block(b, SensorGasCode(blk), SensorUnitCode(blk), sensors[blk].sgas.pot,
                      gas.status[blk], gas.readout[blk]);
            else
                Inactive(b);
        } else if (blk == 8) {
            Block(b, 248, 12, -3, 0, bat.u_meas);
        } else if (blk == 9) {
            Block(b, 250, 10, -1, 0, tmp.t[0]);
        } else if (blk == 10 && (sensors[4].flags & SEN_FLAG_MEASURING)) {
            Block(b, 251, 10, -1, 0, tmp.t[1]);
        } else {
            Inactive(b);
        }
    }
    return 88;
}

// Raw two-wire transfer: SLA, -, pointer count, pointer bytes, data.
static u8 ReadObj31(const u8* q, u16 qn, u8* d, u16* len) {
    // A 2-byte query probes address sla and returns the I2C_Scan result in d[1].
    if (qn < 2 || qn > COM_RXD_SIZE)
        return COM_ERR_LENGTH;
    u8 sla = q[0];
    d[0] = sla;
    *len = 2;
    if (qn == 2) {
        d[1] = I2C_Scan(sla);
        return 0;
    }
    if (qn < 5 || q[2] > 2)
        return COM_ERR_LENGTH;
    // The data always starts at q[5], after two pointer-byte positions, whether 0, 1 or 2 pointer
    // bytes are sent.
    u16 count = (u16)(qn - 5);
    // The transfer starts with the write address and the pointer bytes, then either writes the
    // data or restarts to read.
    u8 rc = I2C_Write_Code((u8)(sla & 0xFE));
    for (u8 i = 0; i < q[2] && !rc; i++)
        rc = I2C_Write_Byte(q[3 + i]);
    // For a write address (bit 0 clear), a successful transfer replies with sla and a zero status.
    if (!rc && !(sla & 1)) {
        rc = I2C_Write_Data(q + 5, count);
        if (!rc) {
            I2C_Stop();
            d[1] = 0;
            return 0;
        }
    } else if (!rc) {
        if (I2C_Start())
            rc = I2C_ERR_RESTART;
        else if (I2C_Write_Slave_Address(sla))
            rc = I2C_ERR_SLA;
        else if (count)
            rc = I2C_Read_Data(d + 5, count);
        // A read replies qn bytes: sla, four zero bytes, then count bytes read into d+5.
        if (!rc) {
            I2C_Stop();
            Fill(d + 1, 0, 4);
            *len = qn;
            return 0;
        }
    }
    // Failures are reported in d[1] with a 2-byte reply, so the host gets data rather than an
    // error object.
    I2C_Stop();
    d[1] = rc;
    return 0;
}

static u8 ReadObj32(const u8* q, u16 qn, u8* d, u16* len) {
    if (qn != 1)
        return COM_ERR_LENGTH;
    u8 s = q[0];
    if (s >= NSENSORS)
        return COM_ERR_NOT_AVAILABLE;
    // 19-byte layout: sensor, gas code, unit, power of ten, seven 16-bit values from digits to
    // normalised temperature, then the flag byte.
    Fill(d, 0, 19);
    d[0] = s;
    d[1] = SensorGasCode(s);
    d[2] = SensorUnitCode(s);
    d[3] = (u8)sensors[s].sgas.pot;
    const sensor_t* se = &sensors[s];
    Put16(d + 4, (u16)gas.digits[s]);
    Put16(d + 6, (u16)se->norm_raw);
    Put16(d + 8, (u16)se->norm_zero);
    Put16(d + 10, (u16)se->norm_temp);
    Put16(d + 12, (u16)se->norm_lin);
    Put16(d + 14, (u16)GetTemperature(s));
    Put16(d + 16, (u16)GetNormTemperature(s));
    d[18] = se->flags; // defective, adaption and open-circuit bits
    *len = 19;
    return 0;
}

// Sensor memory by physical position: p, address, count.
static u8 RawSensorArgs(const u8* q, u8* chip, u16* addr, u8* n) {
    *chip = ChipOfPhysSensor(q[0]);
    *addr = Get16(q + 1);
    *n = q[3];
    // Chip 0 means no memory at that position; counts above RAW_MAX are also refused.
    return (*chip == 0 || *n > RAW_MAX) ? COM_ERR_NOT_AVAILABLE : 0;
}

static u8 ReadObj34(const u8* q, u16 qn, u8* d, u16* len) {
    *len = 0;
    // An empty query gives an empty reply.
    if (qn == 0)
        return 0;
    if (qn != 4)
        return COM_ERR_LENGTH;
    u8 chip, n;
    u16 addr;
    u8 rc = RawSensorArgs(q, &chip, &addr, &n);
    if (rc)
        return rc;
    Copy(d, q, 4);
    if (I2C_Read(chip, addr, d + 4, n, 'R'))
        return COM_ERR_MEMORY;
    *len = (u16)(4 + n);
    return 0;
}

static u8 WriteObj34(const u8* d, u16 n) {
    if (n < 4)
        return COM_ERR_LENGTH;
    u8 chip, count;
    u16 addr;
    u8 rc = RawSensorArgs(d, &chip, &addr, &count);
    if (rc)
        return rc;
    // The length is checked against the count only after the arguments passed, so an unusable
    // position reports not available first.
    if (n != 4 + count)
        return COM_ERR_LENGTH;
    return I2C_Write(chip, addr, d + 4, count, 'W') ? COM_ERR_MEMORY : 0;
}

static u8 ReadObj41(u8* d) {
    // 13-byte layout: two channel sums, three battery voltages, the requested message, battery
    // capacity.
    Put16(d, GetVChannelSum(12));
    Put16(d + 2, GetVChannelSum(1));
    Put16(d + 4, (u16)bat.u_meas);
    Put16(d + 6, (u16)bat.u_comp);
    Put16(d + 8, (u16)bat.u_cap);
    d[10] = message.requested;
    Put16(d + 11, (u16)bat.capacity);
    return 13;
}

static u8 ReadObj72(const u8* q, u16 qn, u8* d, u16* len) {
    if (qn != 1)
        return COM_ERR_LENGTH;
    if (q[0] != 1)
        return COM_ERR_NOT_AVAILABLE;
    d[0] = 1;
    d[1] = (device.run_flags & RUN_ANTI_LAZY) ? 1 : 0;
    // Reading this object sets RUN_HOST_POLL.
    device.run_flags |= RUN_HOST_POLL;
    *len = 2;
    return 0;
}

// Fills TxD for a read of obj; 0 or an error code.
static u8 ReadObject(u8 obj, const u8* q, u16 qn, u16* len) {
    // The reply is built straight into TxD, the buffer UART_Transmit sends from.
    u8* d = TxD;
    *len = 0;
    if (obj >= 10 && obj <= 17)
        return ReadSensorObj((u8)(obj - 10), q, qn, d, len);
    switch (obj) {
    case 1:
        if (qn)
            return COM_ERR_LENGTH;
        *len = ReadObj1(d);
        return 0;
    case 3:
        if (qn)
            return COM_ERR_LENGTH;
        Put32(d, GetSeconds());
        *len = 4;
        return 0;
    case 4:
        if (qn)
            return COM_ERR_LENGTH;
        // A copy: a write processed while the reply goes out must not change
        // bytes the check value already covers.
        if (!(device.errors & DEV_ERR_INTERN)) {
            Copy(d, i2c_int, INT_SIZE);
            *len = INT_SIZE;
        }
        return 0;
    case 5:
        return ReadObj5(q, qn, d, len);
    case 6:
        return ReadObj6(q, qn, d, len);
    case 7:
        // 10-byte reply with only the first byte set.
        Fill(d, 0, 10);
        d[0] = i2c_int[INT_VARIANT];
        *len = 10;
        return 0;
    case 8:
        Put16(d, IntGet16(INT_BUMP_INTERVAL));
        Put16(d + 2, IntGet16(INT_CAL_INTERVAL));
        *len = 4;
        return 0;
    case 20:
        *len = ReadObj20(d);
        return 0;
    case 21:
        if (qn != 1)
            return COM_ERR_LENGTH;
        *len = LoggerRead(q[0]);
        return 0;
    case 22:
        Copy(d, &i2c_int[INT_SENSOR_ENABLE], 3);
        *len = 3;
        return 0;
    case 23:
        d[0] = i2c_int[INT_DEVICE_OPTIONS];
        *len = 1;
        return 0;
    case 27:
        d[0] = debug[0];
        d[1] = debug[1];
        *len = 2;
        return 0;
    case 29:
        return ReadObj29(q, qn, d, len);
    case 30:
        if (qn)
            return COM_ERR_LENGTH;
        *len = ReadObj30(d);
        return 0;
    case 31:
        return ReadObj31(q, qn, d, len);
    case 32:
        return ReadObj32(q, qn, d, len);
    case 33:
        // Reports 1 while the device is in its parameter-error state.
        d[0] = device.state == DEVICE_PARA_ERROR;
        *len = 1;
        return 0;
    case 34:
        return ReadObj34(q, qn, d, len);
    case 41:
        *len = ReadObj41(d);
        return 0;
    case 44:
        for (u8 s = 0; s < NSENSORS; s++)
            d[s] = sensors[s].flags;
        *len = NSENSORS;
        return 0;
    case 45:
        for (u8 ch = 0; ch < NVCHANNELS; ch++)
            Put16(d + 2 * ch, GetVChannelSum(ch));
        *len = 2 * NVCHANNELS;
        return 0;
    case 71:
        // Each object 71 access, read or write, calls DSMessageReceived before the telegram is
        // parsed.
        DSMessageReceived();
        return ParseDSTelegram_Tx(q, qn, d, len);
    case 72:
        return ReadObj72(q, qn, d, len);
    case 99:
        Put32(d, cookie);
        *len = 4;
        return 0;
    default:
        return COM_ERR_OBJECT;
    }
}

// The write action of obj; 0 or an error code.
static u8 WriteObject(u8 obj, const u8* d, u16 n) {
    // Sensor objects 10 to 17 can only be read.
    if (obj >= 10 && obj <= 17)
        return COM_ERR_NOT_AVAILABLE;
    switch (obj) {
    case 1:
        return WriteObj1(d, n);
    case 2:
        return WriteObj2(d, n);
    case 3:
        return WriteObj3(d, n);
    case 4:
        return WriteObj4(d, n);
    case 5:
        return WriteObj5(d, n);
    case 6:
        return WriteObj6(d, n);
    case 7:
        if (n != 1)
            return COM_ERR_LENGTH;
        i2c_int[INT_VARIANT] = d[0];
        return 0;
    case 8:
        return WriteObj8(d, n);
    case 20:
        return WriteObj20(d, n);
    case 21:
        return WriteObj21(d, n);
    case 22:
        return WriteIntern(INT_SENSOR_ENABLE, d, n, 3);
    case 23:
        return WriteIntern(INT_DEVICE_OPTIONS, d, n, 1);
    case 27:
        if (n != 2)
            return COM_ERR_LENGTH;
        debug[0] = d[0];
        debug[1] = d[1];
        return 0;
    case 28:
        return ServiceCommand(d, n);
    case 29:
        return WriteObj29(d, n);
    case 33:
        // Accepted only while RUN_IN_BASIC_TASKS is set.
        if (!(device.run_flags & RUN_IN_BASIC_TASKS))
            return COM_ERR_NOT_AVAILABLE;
        device.flags |= DEV_FLAG_PARA_ERROR;
        return 0;
    case 34:
        return WriteObj34(d, n);
    case 35:
        if (n != 1)
            return COM_ERR_LENGTH;
        // Nonzero makes the receiver refuse '5' frames from then on.
        device.pump_protocol_off = d[0];
        return 0;
    case 71:
        DSMessageReceived();
        return ParseDSTelegram_Rx(d, n);
    case 99:
        if (n != 4)
            return COM_ERR_LENGTH;
        cookie = Get32(d);
        return 0;
    default:
        return COM_ERR_OBJECT;
    }
}

// ---- processing ------------------------------------------------------------------

static u8 OldestComplete() {
    // The signed difference survives wrap: seq 255 against 0 gives (s8)(0 - 255) = 1, so 255 is
    // older.
    u8 best = COM_NO_SLOT;
    for (u8 s = 0; s < COM_RX_SLOTS; s++) {
        if (RxF[s].state != COM_SLOT_COMPLETE)
            continue;
        if (best == COM_NO_SLOT || (s8)(RxF[s].seq - RxF[best].seq) < 0)
            best = s;
    }
    return best;
}

static u8 CheckMatches(u8 s) {
    const com_frame_t* f = &RxF[s];
    u8 chk[2];
    // The length-high byte is rebuilt from type and length exactly as it came off the wire.
    FrameCheck(f->variant, f->obj, (u8)(f->type | (f->len >> 8)), (u8)f->len, RxD[s], f->len, chk);
    return chk[0] == f->chk[0] && chk[1] == f->chk[1];
}

// Only one error waits at a time; it is kept only when its reply is queued.
static void ReportError(u8 code, u8 variant) {
    // When an error is already pending or the queue is full, the new code is dropped.
    if (RxD_Error == 0 && FifoIn(COM_OBJ_ERROR, COM_TYPE_DATA, variant))
        RxD_Error = code;
}

static void ProcessPump(u8 s, u8* keep) {
    const com_frame_t* f = &RxF[s];
    switch (f->type) {
    case COM_TYPE_DATA:
        // Pump data frames for these objects go to RV4_Response; other objects are ignored.
        if (f->obj == 80 || f->obj == 81 || f->obj == 140 || f->obj == 141 || f->obj == 205)
            RV4_Response(f->obj, RxD[s], f->len);
        break;
    case COM_TYPE_READ:
        *keep = FifoInSlot(f->obj, COM_TYPE_DATA, COM_VARIANT_PUMP, s);
        break;
    case COM_TYPE_WRITE:
        protocol_error = COM_ERR_OBJECT;
        break;
    case COM_TYPE_ACK:
        RV4_Quit(f->obj);
        break;
    }
}

static void ProcessFrame(u8 s) {
    const com_frame_t* f = &RxF[s];
    u8 keep = 0;
    protocol_error = 0;
    // Overflow is tested first because CheckMatches reads f->len bytes of RxD, which an overflowed
    // frame exceeds.
    if (f->overflow) {
        protocol_error = COM_ERR_LENGTH;
    } else if (!CheckMatches(s)) {
        protocol_error = COM_ERR_CHECK;
    } else if (f->variant == COM_VARIANT_PUMP) {
        ProcessPump(s, &keep);
    } else {
        switch (f->type) {
        case COM_TYPE_DATA:
            // A data frame for object 2 injects a key or sets an access code and is not
            // acknowledged.
            if (f->obj == 2)
                protocol_error = WriteObj2(RxD[s], f->len);
            break;
        case COM_TYPE_READ:
            // If the queue is full, keep is 0, the slot is freed, and the read gets no reply.
            keep = FifoInSlot(f->obj, COM_TYPE_DATA, COM_VARIANT_PC, s);
            break;
        case COM_TYPE_WRITE:
            protocol_error = WriteObject(f->obj, RxD[s], f->len);
            // An acknowledgement is queued only for a successful write; a failed one gets an error
            // reply instead.
            if (!protocol_error)
                FifoIn(f->obj, COM_TYPE_ACK, COM_VARIANT_PC);
            break;
        default:
            break;
        }
    }
    if (protocol_error)
        ReportError(protocol_error, f->variant);
    // A kept slot stays in REPLY until StartReply has read its query.
    if (keep)
        RxF[s].state = COM_SLOT_REPLY;
    else
        ReleaseSlot(s);
}

static void StartReply() {
    // Half duplex: a reply starts only when nothing is being sent or received.
    if (TxC.state != TX_IDLE || RxC.state != RX_IDLE || TxC_Fifo_ctr == 0)
        return;
    com_fifo_t e;
    FifoOut(&e);
    // An entry with object 0 is discarded, and its slot freed.
    if (e.obj == 0) {
        ReleaseSlot(e.slot);
        return;
    }
    TxC.obj = e.obj;
    TxC.type = e.type;
    TxC.variant = e.variant;
    TxC.data = TxD;
    TxC.len = 0;
    switch (e.type) {
    case COM_TYPE_WRITE:
        // Only pump objects 142 and 143 carry a byte in a device write; other writes go out empty.
        if (e.obj == 142) {
            TxD[0] = 1;
            TxC.len = 1;
        } else if (e.obj == 143) {
            TxD[0] = RV4_GetLampValueToSet();
            TxC.len = 1;
        }
        break;
    case COM_TYPE_DATA:
        if (e.obj == COM_OBJ_ERROR) {
            // Sending the error clears RxD_Error, so ReportError can queue the next one.
            TxD[0] = RxD_Error;
            RxD_Error = 0;
            TxC.len = 1;
        } else {
            // A read queued with a slot takes its query from that slot; entries without one read
            // with an empty query.
            const u8* q = e.slot < COM_RX_SLOTS ? RxD[e.slot] : TxD;
            u16 qn = e.slot < COM_RX_SLOTS ? RxF[e.slot].len : 0;
            u8 err = ReadObject(e.obj, q, qn, &TxC.len);
            // A failing read goes out as a one-byte error object instead.
            if (err) {
                TxC.obj = COM_OBJ_ERROR;
                TxC.data = TxD;
                TxD[0] = err;
                TxC.len = 1;
            }
        }
        break;
    default:
        break;
    }
    // The slot is freed only after ReadObject has used its query bytes.
    ReleaseSlot(e.slot);
    // The device-direction bit makes RxFinish drop this frame if it comes back as an echo.
    TxC.type |= COM_TYPE_FROM_DEVICE;
    FrameCheck(TxC.variant, TxC.obj, (u8)(TxC.type | (TxC.len >> 8)), (u8)TxC.len, TxC.data,
               TxC.len, TxC.chk);
    TxC.idx = 0;
    TxC.state = TX_O;
    // Switches the UART to sending; UART_Transmit then puts out one byte per call.
    UCSR1B = COM_UCSR_SENDING;
}

void UART_Com() {
    TriggerWatchdog();
    if (RxC.state != RX_IDLE && com_rx_timeout == 0)
        RxAbandon();
    u8 s = OldestComplete();
    // At most one frame is processed per call.
    if (s != COM_NO_SLOT)
        ProcessFrame(s);
    StartReply();
}

// ---- transmitting ----------------------------------------------------------------

void UART_Transmit() {
    // TX_DONE waits for UART_Transmit_Complete, so extra calls send nothing.
    if (TxC.state == TX_IDLE || TxC.state == TX_DONE)
        return;
    // Keeps the line driver enabled for every byte of the frame.
    PORTE |= TX_ENABLE_MASK;
    switch (TxC.state) {
    case TX_O:
        UDR1 = 'O';
        TxC.state = TX_R;
        break;
    case TX_R:
        UDR1 = 'R';
        TxC.state = TX_N;
        break;
    case TX_N:
        UDR1 = 'N';
        TxC.state = TX_VARIANT;
        break;
    case TX_VARIANT:
        UDR1 = VariantChar(TxC.variant);
        TxC.state = TX_OBJ;
        break;
    case TX_OBJ:
        UDR1 = TxC.obj;
        TxC.state = TX_LEN_HI;
        break;
    case TX_LEN_HI:
        UDR1 = (u8)(TxC.type | (TxC.len >> 8));
        TxC.state = TX_LEN_LO;
        break;
    case TX_LEN_LO:
        UDR1 = (u8)TxC.len;
        // An empty reply goes straight from the length byte to the check bytes.
        TxC.state = TxC.len ? TX_DATA : TX_CHK1;
        break;
    case TX_DATA:
        UDR1 = TxC.data[TxC.idx++];
        if (TxC.idx >= TxC.len)
            TxC.state = TX_CHK1;
        break;
    case TX_CHK1:
        UDR1 = TxC.chk[0];
        TxC.state = TX_CHK2;
        break;
    case TX_CHK2:
        UDR1 = TxC.chk[1];
        // After the second check byte, the transmit-complete bit is cleared and the UART set to
        // its last-byte mode, so UART_Transmit_Complete can end the frame.
        UCSR1A &= (u8)~UCSR_TXC;
        UCSR1B = COM_UCSR_LAST_BYTE;
        TxC.state = TX_DONE;
        break;
    default:
        TxC.state = TX_IDLE;
        break;
    }
}

void UART_Transmit_Complete() {
    // Releases the line driver, returns to idle and re-enables receiving.
    PORTE &= (u8)~TX_ENABLE_MASK;
    TxC.state = TX_IDLE;
    // Whatever arrived while the receiver was off is dropped.
    u8 dummy = UDR1;
    // Two reads, because the UART receive buffer holds up to two bytes.
    dummy = UDR1;
    (void)dummy;
    UCSR1B = COM_UCSR_RECEIVE;
}

// ---- small services --------------------------------------------------------------

void TimeCode(u16 offset, char* code) {
    dmy_t today;
    Days2Dmy(Seconds2Days(GetSeconds()), &today);
    // Example: day field 31, month field 12 and offset 9000 give (3100 + 12 + 9000) % 10000 =
    // 2112, written as "2112".
    u16 v = (u16)(((u32)today.day * 100 + today.month + offset) % 10000);
    for (s8 i = 3; i >= 0; i--) {
        code[i] = (char)('0' + v % 10);
        v = (u16)(v / 10);
    }
    code[4] = 0;
}

u8 GetK7xxStatus() {
    // Maps the device state to a status digit; charging gives 2 when ChargeMode() is 2 and 3
    // otherwise, and unlisted states give 0.
    switch (device.state) {
    case DEVICE_STARTUP:
    case DEVICE_RESTART:
        return 1;
    case DEVICE_MEASURING:
        return 4;
    case DEVICE_MENU:
        return 6;
    case DEVICE_CRITICAL_ERROR:
        return 5;
    case DEVICE_DOCKED:
        return 7;
    case DEVICE_CHARGING:
        return ChargeMode() == 2 ? 2 : 3;
    default:
        return 0;
    }
}
