// Screen stack, idle time-out, system messages, the standard menu, soft keys,
// the character editor and the access level.
#pragma once

#include "types.h"

// A screen is called with why it runs: 0 first call after power-up, 1 entered
// (pushed or replaced), 2 normal cycle, 3 re-entered (a screen above it left).
typedef void (*Screen_t)(u8 action);

#define SCREEN_ACTION_FIRST 0
#define SCREEN_ACTION_ENTER 1
#define SCREEN_ACTION_CYCLE 2
#define SCREEN_ACTION_REENTER 3

#define SCREEN_STACK_SIZE 10

// Key codes screens act on: a key released (with KEY_RELEASED).
#define KEY_LEFT_UP 18
#define KEY_MIDDLE_UP 20
#define KEY_RIGHT_UP 24

// Idle time-out reloads in seconds.
#define TIMEOUT_USER 75
#define TIMEOUT_SERVICE 255
#define TIMEOUT_FINAL 15
#define TIMEOUT_SHORT 5

extern Screen_t current_screen;
extern Screen_t screen_list[SCREEN_STACK_SIZE]; // screens beneath the current one, oldest first
extern u8 screen_no;
extern u8 next_action;
extern u8 action;
// 0 nothing to draw, bit 0 redraw, 2 full redraw (clear first).
extern u8 redraw;
extern u8 timeout_blip;

// System messages: bit 0 power-save mode, bit 1 the last 15 minutes of battery.
#define MSG_POWER_SAVE 0x01
#define MSG_LAST_15_MINUTES 0x02
struct message_t {
    u8 requested;
    u8 suppressed;
    u8 holdoff; // seconds; the time base counts it down
};
extern message_t message;

// Access level (defined with the serial protocol, which sets it too): 0 user,
// 1 day code, 2 a setting was changed by code, 11 AutoCal, 12 and 22 service,
// 32, 42 and 52 day-coded service levels.
extern u8 security;

// The standard menu: a title, up to 15 entries with option texts shown
// right-aligned, six visible lines and a scroll bar.
#define STDMENU_ENTRIES 15
#define STDMENU_LINES 6
struct stdmenu_t {
    const char* head;
    const char* entries[STDMENU_ENTRIES]; // the first null ends the list
    const char* options[STDMENU_ENTRIES];
    u8 font;
};
extern stdmenu_t stdmenu;

// Scroll-bar glyphs, bit 0 the top row.
extern const u8 up_arrow[5];
extern const u8 down_arrow[5];

// Soft-key labels: ids 1..16 the same in every language, 17..40 translated.
#define SKT_UNIV_COUNT 16
#define SKT_TRANS_COUNT 24
extern const char* const skt_list_univ[SKT_UNIV_COUNT];
extern const char* const skt_list_trans_ger[SKT_TRANS_COUNT];
extern const char* const skt_list_trans_spa[SKT_TRANS_COUNT];
extern const char* const skt_list_trans_eng[SKT_TRANS_COUNT];
// The label of an id in the current language; null for 0 and unknown ids.
const char* SoftKeyLabel(u8 id);

// Stack.
void PushScreen(Screen_t screen);
void PopScreen();
void ReplaceScreen(Screen_t screen);
void PopAllScreens();
// The screen is the current one or beneath it.
bool ScreenInStack(Screen_t screen);
// What leaving the current screen must do, however it is left: popped by its
// own key or dropped with the stack by the idle time-out. A screen that keeps
// changes in working data until it is left stores them here, so that what
// runs and what is stored agree. Forgotten once run.
void SetLeaveAction(void (*leave)());

// Drawing requests.
void Redraw();
void FullRedraw();
// True once per request; a full request clears the display first.
u8 NeedRedraw();

// Entry steps.
void InitScreen(); // modal screens
void EnterScreen();
void ReenterScreen();

// Idle time-out.
void Timeout_Refresh();
void Timeout_Short();
// Seconds left for a modal screen; it ends at 0.
u8 Timeout();

// Slow timer 3 for the screens' own delays (seconds).
void SetScreenTimer(u8 seconds);
bool IsScreenTimerExpired();
void StopScreenTimer();

// One pass of the screen machine; the key and message part of it; the
// message part alone.
void HandleScreen();
void HandleBasicScreen();
void Messaging();
void SHScreen_Last15Minutes();
void SHScreen_PowerSaveMode();
// The message page on display (MSG_* bit), 0 when none.
u8 MessageShown();

// Standard menu.
void ClrStdMenu();
void StdHead(u16 id);
void StdEntry(u8 i, u16 id);
void StdOpt(u8 i, u16 id);
void StdEntries(const u16* ids, u8 n);
u8 StdMenuEntryCount();
// count 0: the number of entries; sel is 1-based and its sign is ignored.
void StdMenu(u8 count, s8 sel);
// Left key steps (and wraps) the selection, right key pops; returns the selection.
s8 HandleStdMenu(s8 sel, u8 count);
void PrintMenuLine(u8 page, const char* text, const char* option, u8 highlighted);
void ScrollBar(u8 count, u8 index, u8 top);
// 0-based index of the first visible entry.
u8 TopMenuLine(s16 sel, s16 count);

// Up to three labels on the bottom line (label ids, 0 = none).
void SoftKeys(u8 left, u8 middle, u8 right);

// Character editor on a buffer of at least length + 1 bytes: 0 when the cursor
// left the field (the buffer holds the edit), 2 on time-out.
#define EDIT_ALPHABET_SIZE 51
extern const char edit_alphabet[EDIT_ALPHABET_SIZE + 1];
u8 SHScreen_Edit(u16 title, char* buffer, u8 length);

// The access-code screen: sets `security` from the code the user types.
extern char security_entry[5]; // the code last typed
void SHScreen_Securtiy();

// The service menu's exit question: 0 back to the menu, 1 saved or restored,
// 2 time-out.
u8 SHScreen_Exit();
