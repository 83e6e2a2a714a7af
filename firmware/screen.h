// Screen stack and redraw requests.
#pragma once

#include "types.h"

typedef void (*Screen_t)(u8 action);

extern u8 redraw;

void PushScreen(Screen_t screen);
void HandleScreen();
void FullRedraw();
