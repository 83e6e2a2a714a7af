#include "ds.h"

void HandleDS() {}        // built in S16
void ChangeDSState(u8) {} // built in S16
