#include "com.h"

u8 com_rx_timeout;

void UART_Com() {}               // built in S14
void UART_Receive() {}           // built in S14
void UART_Transmit() {}          // built in S14
void UART_Transmit_Complete() {} // built in S14
