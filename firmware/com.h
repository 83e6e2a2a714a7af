// Serial object protocol.
#pragma once

#include "types.h"

extern u8 com_rx_timeout; // 50 Hz down-counter of the receiver

void UART_Com();
void UART_Receive();
void UART_Transmit();
void UART_Transmit_Complete();
