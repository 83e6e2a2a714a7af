#include "dsp.h"

static u8 display_direction = 1;

void LCDInit(u8, u8) {} // built in S07
u8 LCDStatus() {        // built in S07
    return 0;
}
void ClrScr() {}                         // built in S07
void SetDisplayDirection(u8 direction) { // built in S07
    display_direction = direction;
}
u8 GetDisplayDirection() { // built in S07
    return display_direction;
}
void ShowLogo() {}                       // built in S07
void SetFont(u8) {}                      // built in S07
void Print(char, u8, u8, const char*) {} // built in S07

u16 Pixlen(const char* text) { // built in S07
    u16 n = 0;
    while (text[n] != 0)
        n++;
    return (u16)(6 * n);
}
