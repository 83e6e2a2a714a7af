// The alarm clock of the main menu and the page for a clock chip that does
// not work.
#include "clk.h"
#include "cnv.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "keyboard.h"
#include "main.h"
#include "screen.h"
#include "sim_hooks.h"
#include "srv.h"
#include "startstop.h"
#include "string_db.h"
#include "timer.h"

// Working copy of the alarm setting. It is loaded from the internal data each time the page is
// entered. StoreAlarmClock writes it back only when it was modified and the page is left with the
// right key.
alarm_clock_t alarm_clock;

#define MINUTES_PER_DAY 1440
// Cursor values 1 to 3 select a field. The middle key turns 1 into 255 and 2 into 254, and back
// again. While one of these edit values holds, the left and right keys change the time instead of
// moving the cursor.
#define CURSOR_HOURS 1
#define CURSOR_MINUTES 2
#define CURSOR_MODE 3
#define EDIT_HOURS 255
#define EDIT_MINUTES 254
// Columns of the page: the mode text, the time with its label, and the blank
// columns kept between them.
#define ALARM_TEXT_X 42
#define ALARM_LABEL_X 82
#define ALARM_GAP 2

// The blink phase and minute of day last drawn. A change of either asks for a redraw.
static u8 shown_blink;
static u16 shown_minute_of_day;

static bool Editing() {
    return alarm_clock.cursor == EDIT_HOURS || alarm_clock.cursor == EDIT_MINUTES;
}

// The sum is wrapped into 0..1439. C's remainder keeps the sign, so a negative result gets a day
// added. Example: minute 30 with delta -60 gives -30, then 1410 (23:30); minute 1410 with delta
// +60 gives 1470 % 1440 = 30.
static void ChangeAlarmTime(s16 delta) {
    s16 m = (s16)((alarm_clock.minute + delta) % MINUTES_PER_DAY);
    if (m < 0)
        m = (s16)(m + MINUTES_PER_DAY);
    alarm_clock.minute = m;
    alarm_clock.modified = 1;
    char buf[CLK_TIME_SIZE + 2];
    // Logs the new time, converted from seconds to text, for the simulation.
    Longsec2Time((u32)m * 60, buf, 0);
    sim_log("*** alarm_clock_seconds = %s\n", buf);
    Redraw();
}

// The two digits at `at` become blanks in the off phase of the blink.
static void BlankField(char* text, u8 at, u8 n) {
    // Stops at the terminator, so a text shorter than at + n is not written past its end.
    for (u8 i = 0; i < n && text[at + i]; i++)
        text[at + i] = ' ';
}

static void DrawAlarmClock() {
    // In the off phase of the 2 Hz blink, the field under the cursor is blanked, so that field
    // flashes.
    bool off_phase = blk2Hz == 0;
    u8 c = alarm_clock.cursor;
    SetFont(17);
    Head(127);

    // The current time; in the 12-hour region its colon blinks.
    char now[CLK_TIME_SIZE + 2];
    Longsec2Time(GetSeconds(), now, 1);
    // Without an 'A' or 'P' at index 5, the text is cut to its first five characters.
    if (now[5] != 'A' && now[5] != 'P')
        now[5] = 0;
    else if (off_phase)
        now[2] = ' ';
    Erase(0, 1, DSP_COLUMNS);
    PrintWithFont('z', DSP_CENTER, 1, 16, now);

    Erase(0, 3, DSP_COLUMNS);
    Erase(0, 4, DSP_COLUMNS);
    // A long word for "wake-up" moves left, clear of the time's label.
    SetFont(17);
    const char* wake = GetString(129);
    // Example with the columns 82, 2 and 42: a word 30 pixels wide gives 50, so the column stays
    // 42. A word 50 pixels wide gives 30, and the word starts there. A word 90 pixels wide gives
    // -10, which is clamped to 0.
    s16 text_x = (s16)(ALARM_LABEL_X - ALARM_GAP) - (s16)Pixlen(wake);
    u8 x = text_x < ALARM_TEXT_X ? (u8)(text_x < 0 ? 0 : text_x) : ALARM_TEXT_X;
    // With the cursor on the mode, this line is skipped in the off phase, which makes it blink.
    // The mode text below is always printed.
    if (!(c == CURSOR_MODE && off_phase))
        PrintWithFont('l', x, 3, 17, wake);
    // The third entry is null, and mode 2 takes its text from the string table instead. The mode
    // only ever holds 0 to 2, since it is loaded that way and cycled modulo 3.
    static const char* const mode_text[3] = {"OFF", "1x", 0};
    const char* mode = alarm_clock.mode == 2 ? GetString(130) : mode_text[alarm_clock.mode];
    PrintWithFont('l', x, 4, 17, mode);

    char label[8];
    strcpy_g(label, GetString(200));
    // Characters 0-1 or 3-4 of the label blink while the cursor selects hours or minutes, the same
    // positions the edited time blanks below.
    if (off_phase && c == CURSOR_HOURS)
        BlankField(label, 0, 2);
    if (off_phase && c == CURSOR_MINUTES)
        BlankField(label, 3, 2);
    PrintWithFont('l', ALARM_LABEL_X, 3, 18, label);

    char at[CLK_TIME_SIZE + 2];
    // Format 2 of the alarm minute turned into seconds. A text with no colon at index 5 is kept
    // whole.
    Longsec2Time((u32)alarm_clock.minute * 60, at, 2);
    if (at[5] == ':')
        at[5] = 0; // the 24-hour form without its seconds
    if (off_phase && c == EDIT_HOURS)
        BlankField(at, 0, 2);
    if (off_phase && c == EDIT_MINUTES)
        BlankField(at, 3, 2);
    PrintWithFont('l', ALARM_LABEL_X, 4, 18, at);

    if (Editing())
        SoftKeys(1, 37, 2);
    else
        SoftKeys(5, c == CURSOR_MODE ? 21 : 20, 37);
}

// Maps the mode onto the two stored places. Mode 0 clears both the daily byte and the once flag, 1
// sets only the once flag, and 2 or any other value sets only the daily byte. The minute is
// stored, RUN_ALARM_CLOCK_SHOWN is cleared and the internal data is written at once; a failed
// write shows the save-error page.
static void StoreAlarmClock() {
    switch (alarm_clock.mode) {
    case 0:
        i2c_int[INT_ALARM_DAILY] = 0;
        device.run_flags &= (u8)~RUN_ALARM_CLOCK_ONCE;
        break;
    case 1:
        i2c_int[INT_ALARM_DAILY] = 0;
        device.run_flags |= RUN_ALARM_CLOCK_ONCE;
        break;
    default:
        i2c_int[INT_ALARM_DAILY] = 1;
        device.run_flags &= (u8)~RUN_ALARM_CLOCK_ONCE;
        break;
    }
    IntSet16(INT_ALARM_MINUTE, (u16)alarm_clock.minute);
    device.run_flags &= (u8)~RUN_ALARM_CLOCK_SHOWN;
    SrvWriteIntern();
}

void Screen_AlarmClock(u8 action) {
    if (action == SCREEN_ACTION_ENTER) {
        // Without a time sync the page is replaced at once, before any state is loaded.
        if (device.run_flags & RUN_NO_RTC_SYNC) {
            ReplaceScreen(Screen_ClockDamaged);
            return;
        }
        // The modulo keeps a stored value above 1439 inside the day.
        alarm_clock.minute = (s16)(IntGet16(INT_ALARM_MINUTE) % MINUTES_PER_DAY);
        // The daily byte wins over the once flag when both are set.
        if (i2c_int[INT_ALARM_DAILY])
            alarm_clock.mode = 2;
        else
            alarm_clock.mode = (device.run_flags & RUN_ALARM_CLOCK_ONCE) ? 1 : 0;
        alarm_clock.modified = 0;
        alarm_clock.cursor = CURSOR_MODE;
    }
    // Redrawn on every blink phase and when the shown minute changes.
    u16 minute_now = (u16)(SecondsOfDay(GetSeconds()) / 60);
    if (blk2Hz != shown_blink || minute_now != shown_minute_of_day) {
        shown_blink = blk2Hz;
        shown_minute_of_day = minute_now;
        Redraw();
    }
    if (NeedRedraw())
        DrawAlarmClock();

    u8 c = alarm_clock.cursor;
    switch (key) {
    // While editing, left steps back one hour or five minutes. Otherwise it moves the cursor 1, 2,
    // 3, 1, wrapping from the mode back to hours.
    case KEY_LEFT_UP:
        if (c == EDIT_HOURS)
            ChangeAlarmTime(-60);
        else if (c == EDIT_MINUTES)
            ChangeAlarmTime(-5);
        else
            alarm_clock.cursor = c >= CURSOR_MODE ? CURSOR_HOURS : (u8)(c + 1);
        Redraw();
        break;
    case KEY_MIDDLE_UP:
        // The mode cycles OFF, 1x, daily, OFF.
        if (c == CURSOR_MODE) {
            alarm_clock.mode = (u8)((alarm_clock.mode + 1) % 3);
            alarm_clock.modified = 1;
        } else if (c == CURSOR_HOURS) {
            alarm_clock.cursor = EDIT_HOURS;
        } else if (c == CURSOR_MINUTES) {
            alarm_clock.cursor = EDIT_MINUTES;
        } else if (c == EDIT_HOURS) {
            alarm_clock.cursor = CURSOR_HOURS;
        } else if (c == EDIT_MINUTES) {
            alarm_clock.cursor = CURSOR_MINUTES;
        }
        Redraw();
        break;
    case KEY_RIGHT_UP:
        if (c == EDIT_HOURS) {
            ChangeAlarmTime(60);
        } else if (c == EDIT_MINUTES) {
            ChangeAlarmTime(5);
        } else {
            // Nothing is written when the page changed nothing.
            if (alarm_clock.modified)
                StoreAlarmClock();
            PopScreen();
        }
        break;
    default:
        break;
    }
}

// "Clock chip\nnot working!": the alarm clock and the time need the chip.
void Screen_ClockDamaged(u8) {
    if (NeedRedraw()) {
        PrintWithFont('z', DSP_CENTER, 2, 33, GetString(21));
        SoftKeys(0, 0, 37);
    }
    // Only the right key leaves; the page has no other action.
    if (key == KEY_RIGHT_UP)
        PopScreen();
}
