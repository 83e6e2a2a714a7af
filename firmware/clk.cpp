#include "clk.h"

u8 ClockRead(u32*) { // built in S15
    return 1;
}
