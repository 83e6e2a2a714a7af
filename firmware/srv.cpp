#include "srv.h"

srv_t srv;

u8 ServiceSave() { // built in S17
    return 0;
}
