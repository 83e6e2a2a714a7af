#include "screen.h"

#include "keyboard.h"

u8 redraw;

void PushScreen(Screen_t) {} // built in S08
void HandleScreen() {        // built in S08
    GetKey();
}
void FullRedraw() { // built in S08
    redraw = 2;
}
