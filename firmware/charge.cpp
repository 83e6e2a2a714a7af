/*
 * Runs the charging screen as a loop. Each pass it measures and reads keys, and once a second it
 * reads the charger's mode. It then lights the backlight, animates a battery symbol and prints the
 * location, the date and the charge times. All run state sits in the global charge, which
 * SHScreen_Charge resets before its loop and the helpers above it read and update. If the charger
 * disappears, a 7 s grace period starts and ends in switch-off unless the charger returns or the
 * right key is pressed.
 */
#include "charge.h"

#include "adc.h"
#include "alm.h"
#include "backlight.h"
#include "clk.h"
#include "cnv.h"
#include "com.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "keyboard.h"
#include "msr.h"
#include "screen.h"
#include "sensor.h"
#include "sim_hooks.h"
#include "string_db.h"
#include "timer.h"

charge_t charge;

#define SOUND_CLICK 16
// One animation frame per 80 ms, so the 32 steps of charge.step take 2.56 s.
#define ANIMATION_MS 80
// Time from losing the charger until the screen gives up and reports switch-off.
#define GRACE_MS 7000
#define BACKLIGHT_SECONDS 7
#define MODE_DEBOUNCE 6
// Trickle charge long enough for the full-charge check (7 h).
#define FULL_CHECK_AFTER 25200UL
// The voltage must exceed its reference by more than this for more than FULL_RISE_SECONDS checks
// in a row, that is 11 seconds.
#define FULL_RISE_MV 10
#define FULL_RISE_SECONDS 10
// The right key leaves only with a strong external supply.
#define STRONG_SUPPLY_SUM 8007

// ---------------------------------------------------------------------------
// Drawing

// Interior segments of 8 rows, bottom first, in display rows (pages 1..6 are
// rows 8..55).
static const u8 segment_bottom[4] = {53, 43, 33, 23};

// Whether column c (0..19) at display row y of the symbol is lit. Rows 9-12 draw only the outline
// of the cap: its top row and columns 6 and 13. The fill uses columns 3..16: level/8 segments are
// full and the next one has level%8 rows lit from its bottom. Example: level 19 fills segments 0
// and 1 plus rows 33, 32 and 31 of segment 2; level 31 leaves one row of the top segment dark.
static bool BatteryPixel(u8 c, u8 y, u8 level) {
    // Cap.
    if (y >= 9 && y <= 12)
        return c >= 6 && c <= 13 && (y == 9 || c == 6 || c == 13);
    if (y < 13 || y > 55)
        return false;
    // Body frame.
    if (c == 0 || c == 19 || y == 13 || y == 55)
        return true;
    if (c < 3 || c > 16)
        return false;
    u8 full = level / 8;
    u8 part = level % 8;
    for (u8 k = 0; k < 4; k++) {
        u8 bottom = segment_bottom[k];
        // Keeps rows bottom-7..bottom; the two rows between segments fall through to false.
        if (y > bottom || y + 8 <= bottom)
            continue;
        u8 row = (u8)(bottom - y); // 0 at the segment's bottom
        if (k < full)
            return true;
        return k == full && row < part;
    }
    return false;
}

void DrawBattery(u8 level, u8 x, bool full) {
    if (level > CHARGE_LEVEL_FULL)
        level = CHARGE_LEVEL_FULL;
    // A full draw covers all 20 columns with the frame; otherwise columns 0 and 19 keep what the
    // first full draw left, and only the inside changes.
    u8 c0 = full ? 0 : 1;
    u8 c1 = full ? 20 : 19;
    SetInverse(0);
    for (u8 page = 1; page <= 6; page++) {
        SetXY((u8)(x + c0), page);
        for (u8 c = c0; c < c1; c++) {
            u8 b = 0;
            // Bit r of each byte is row page*8+r, so the lowest bit is the top row of the page.
            for (u8 r = 0; r < 8; r++)
                if (BatteryPixel(c, (u8)(page * 8 + r), level))
                    b = (u8)(b | (1u << r));
            LCDData(b);
        }
    }
}

// Location text of the device, as the display writes it.
static void LocationText(char* out) {
    // i2c_txt has no terminator, so a bounded copy with its own terminator goes through the
    // conversion.
    char raw[TEXT_SIZE + 1];
    for (u8 i = 0; i < TEXT_SIZE; i++)
        raw[i] = i2c_txt[i];
    raw[TEXT_SIZE] = 0;
    Convert_From_CP125x(out, raw);
    u8 n = String_Len(out);
    // Trailing blanks and control characters are dropped so the centred text sits in the middle.
    while (n > 0 && (out[n - 1] == ' ' || (u8)out[n - 1] < 0x20))
        out[--n] = 0;
}

// "hh:mm" of a span of seconds.
static char* HoursMinutes(u32 t, char* buf) {
    // Mode 0 always gives the 24-hour hh:mm:ss form, so cutting at 5 leaves hh:mm; 3725 s gives
    // 01:02.
    Longsec2Time(t, buf, 0);
    buf[5] = 0;
    return buf;
}

void DrawChargeInfo(u16 quick, u32 trickle, u8 mode) {
    char buf[2 * TEXT_SIZE + 1];
    char tbuf[CLK_DATETIME_SIZE];
    SetInverse(0);
    SetFont(18);
    Erase(0, 0, DSP_COLUMNS);
    LocationText(buf);
    Print('z', DSP_CENTER, 0, buf);
    Erase(0, 7, DSP_COLUMNS);
    Print('z', DSP_CENTER, 7, Longsec2DateTime(GetSeconds(), tbuf, 0));
    Erase(42, 4, DSP_COLUMNS);
    Erase(42, 5, DSP_COLUMNS);
    // Trickle time is shown as days plus hh:mm: 90061 s gives 1 day and 01:01. Quick time is shown
    // as hh:mm:ss of at most 65535 s. Any other mode leaves both lines blank.
    if (mode == CHARGE_TRICKLE) {
        Print('l', 42, 4, GetString(256));
        buf[0] = 0;
        u16 days = (u16)(trickle / 86400UL);
        if (days != 0) {
            Number2Days(days, buf);
            strcat_g(buf, " ");
        }
        strcat_g(buf, HoursMinutes(trickle % 86400UL, tbuf));
        Print('l', 42, 5, buf);
    } else if (mode == CHARGE_QUICK) {
        Print('l', 42, 4, GetString(255));
        Print('l', 42, 5, Longsec2Time(quick, tbuf, 0));
    }
}

// ---------------------------------------------------------------------------
// The screen

static void LightFor(u8 mode) {
    // Red marks quick charge and green trickle; the on-time that Backlight chooses is cut to at
    // most 7 s.
    Backlight(mode == CHARGE_QUICK ? BL_RED : BL_GREEN);
    if (backlight_timer > BACKLIGHT_SECONDS)
        backlight_timer = BACKLIGHT_SECONDS;
}

// One charge-mode reading per second; a change away from a mode in use must
// be seen seven times in a row.
static void ReadChargeMode() {
    u8 m = ChargeMode();
    // With no mode accepted yet, or with a matching reading, the reading is taken at once.
    // Otherwise the seventh differing reading in a row wins, since disagree must pass 6, and a
    // single matching reading in between resets the count.
    if (m == charge.mode || charge.mode == 0) {
        charge.mode = m;
        charge.disagree = 0;
    } else if (++charge.disagree > MODE_DEBOUNCE) {
        charge.mode = m;
        charge.disagree = 0;
    }
    // Time counts only under the accepted mode; quick time stops at 65535, trickle time is 32-bit.
    if (charge.mode == CHARGE_QUICK) {
        if (charge.quick_seconds != 0xFFFF)
            charge.quick_seconds++;
    } else if (charge.mode == CHARGE_TRICKLE) {
        charge.trickle_seconds++;
    }
}

// After 7 h of trickle charge with the light off: a voltage that keeps
// rising for 10 s means the pack is full.
static void CheckFullCharge() {
    // Quick charge drops the reference, so it is taken again once trickle charging resumes past
    // the 7 h mark.
    if (charge.mode == CHARGE_QUICK) {
        charge.start_mv = 0;
        return;
    }
    // No check runs while the backlight is on, and that includes the dim light this check turns
    // on.
    if (IsPID(2) || bl_color != BL_OFF || charge.trickle_seconds <= FULL_CHECK_AFTER)
        return;
    // The first eligible second only records the reference. Example: with a reference of 4000,
    // readings must exceed 4010 for 11 seconds in a row.
    if (charge.start_mv == 0) {
        charge.start_mv = bat.u_meas;
        return;
    }
    if (bat.u_meas > charge.start_mv + FULL_RISE_MV)
        charge.rise++;
    else
        charge.rise = 0;
    if (charge.rise > FULL_RISE_SECONDS)
        Backlight(BL_DIM);
}

bool SHScreen_Charge() {
    StopKey();
    ClrScr();
    // A failed read of the location text leaves blanks, which LocationText strips.
    if (Para_Text_Read(i2c_int[INT_POSITION_TEXT], i2c_txt) != 0)
        for (u8 i = 0; i < TEXT_SIZE; i++)
            i2c_txt[i] = ' ';
    charge.quick_seconds = 0;
    charge.trickle_seconds = 0;
    // The initial mode is taken raw, without debounce; 0 goes straight to the removed phase on the
    // first pass.
    charge.mode = ChargeMode();
    charge.disagree = 0;
    charge.phase = CHARGE_PHASE_CHARGING;
    charge.step = 0;
    charge.start_mv = 0;
    charge.rise = 0;
    sim_log("Charging, mode %d\n", charge.mode);

    bool redraw = true;
    bool entering = true;
    bool second = false;
    u8 last_mode = charge.mode;
    Timer animation, grace;
    TimerInit(&animation);
    TimerInit(&grace);
    // The frame and the empty symbol are drawn once in full; later frames redraw only the inside.
    DrawBattery(0, CHARGE_BATTERY_X, true);

    while (charge.phase < CHARGE_PHASE_CONTINUE) {
        Messung();
        GetKey();
        bool tick = false;
        // flag2Hz fires twice a second and `second` alternates, so mode reading, redraw and checks
        // run once a second.
        if (flag2Hz) {
            flag2Hz = 0;
            second = !second;
            if (second) {
                ReadChargeMode();
                redraw = true;
                tick = true;
            }
        }
        if (charge.phase == CHARGE_PHASE_CHARGING) {
            // On entering charging, also on a return from the removed phase, the backlight is lit
            // and the animation restarts.
            if (entering) {
                LightFor(charge.mode);
                charge.step = 0;
                entering = false;
            }
            if (charge.mode != 0) {
                last_mode = charge.mode;
                Backlight_Task();
                if (tick)
                    CheckFullCharge();
                if (redraw) {
                    DrawChargeInfo(charge.quick_seconds, charge.trickle_seconds, charge.mode);
                    redraw = false;
                }
                // The sum is 3 on the third counted second of charging.
                if (tick && charge.quick_seconds + charge.trickle_seconds == 3)
                    screenshot("charging");
                if (!TimerRunning(&animation)) {
                    TimerStart(&animation, ANIMATION_MS);
                    // Quick charge fills through levels 0..31 step by step; trickle shows full for
                    // 16 frames and level 27 for 16, a blink every 1.28 s.
                    u8 level = charge.mode == CHARGE_QUICK ? charge.step
                               : charge.step < 16          ? CHARGE_LEVEL_FULL
                                                           : 27;
                    DrawBattery(level, CHARGE_BATTERY_X, false);
                    charge.step = (u8)((charge.step + 1) & 31);
                }
                if (key == 24 && GetVChannelSum(0) > STRONG_SUPPLY_SUM)
                    charge.phase = CHARGE_PHASE_CONTINUE;
            } else {
                // Charger gone: the light takes the colour of the last mode, a click sounds and
                // the 7 s grace period starts.
                charge.phase = CHARGE_PHASE_REMOVED;
                Backlight(last_mode == CHARGE_QUICK ? BL_RED : BL_GREEN);
                SetSound(SOUND_CLICK);
                TimerStart(&grace, GRACE_MS);
                redraw = true;
                sim_log("Charger removed\n");
            }
        } else {
            // Charger back within the grace period: charging resumes with fresh light and
            // animation, and the counters keep their values.
            if (charge.mode != 0) {
                charge.phase = CHARGE_PHASE_CHARGING;
                entering = true;
                redraw = true;
            } else if (!TimerRunning(&grace)) {
                charge.phase = CHARGE_PHASE_OFF;
            } else {
                // Drawn once: the last mode's times and a full symbol with its frame.
                if (redraw) {
                    DrawChargeInfo(charge.quick_seconds, charge.trickle_seconds, last_mode);
                    DrawBattery(CHARGE_LEVEL_FULL, CHARGE_BATTERY_X, true);
                    redraw = false;
                }
                // Here the right key needs no supply check.
                if (key == 24)
                    charge.phase = CHARGE_PHASE_CONTINUE;
            }
        }
        TriggerWatchdog();
        UART_Com();
    }
    if (charge.phase == CHARGE_PHASE_CONTINUE)
        SetSound(SOUND_CLICK);
    TriggerWatchdog();
    UART_Com();
    sim_log("Charging ends: %s\n", charge.phase == CHARGE_PHASE_CONTINUE ? "on" : "off");
    // True only when the right key ended the screen; false once the grace period ran out.
    return charge.phase == CHARGE_PHASE_CONTINUE;
}
