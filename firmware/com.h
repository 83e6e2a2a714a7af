// Serial object protocol on the second USART: PC software (and the pump on the
// same wire) reads and writes the instrument's data as numbered objects.
//
// Frame: "ORN", variant ('3' PC, '5' pump), object, type | length bits 12-8,
// length bits 7-0, data, two check bytes over everything before them.
#pragma once

#include "types.h"

#define COM_RXD_SIZE 200
#define COM_TXD_SIZE 288
#define COM_RX_SLOTS 2
#define COM_FIFO_SIZE 2
// Reload of the inter-byte time-out, in 50 Hz steps: a gap of 60 to 80 ms ends a frame.
#define COM_RX_TIMEOUT 4

// Frame types, bits 7-5 of the length-high byte.
#define COM_TYPE_READ 0x00
#define COM_TYPE_ACK 0x20
#define COM_TYPE_DATA 0x40
#define COM_TYPE_WRITE 0x60
#define COM_TYPE_FROM_DEVICE 0x80 // set in every frame we send

#define COM_VARIANT_PC 0   // "3", ORN check (CRC16ORN from 0x3418), low byte first
#define COM_VARIANT_PUMP 1 // "5", CRC-CCITT from 0xFFFF, high byte first

#define COM_OBJ_ERROR 255

// Error codes, the one data byte of object 255.
#define COM_ERR_LENGTH 1
#define COM_ERR_MEMORY 2
#define COM_ERR_OBJECT 4
#define COM_ERR_CHECK 8
#define COM_ERR_NOT_AVAILABLE 16
#define COM_ERR_RANGE 32

// UCSR1B settings.
#define COM_UCSR_RECEIVE 0x98   // receive interrupt, receiver and transmitter on
#define COM_UCSR_SENDING 0x38   // data-register-empty interrupt, receive interrupt off
#define COM_UCSR_LAST_BYTE 0x58 // transmit-complete interrupt

// Receiver: the frame coming in. state 0 idle, negative inside a frame.
struct com_rx_t {
    s8 state;
    u8 obj;
    u8 type;
    u16 len;
    u16 idx;
    u8 chk[2];
    u8 overflow;
    u8 variant;
    u8 slot; // RxD slot the data go to
};

// A received frame waits in one of two slots until UART_Com has dealt with
// it; a read request keeps its slot until its reply is built from it. So two
// requests sent back to back are both answered, and a third finds no slot.
#define COM_SLOT_FREE 0
#define COM_SLOT_RECEIVING 1
#define COM_SLOT_COMPLETE 2
#define COM_SLOT_REPLY 3 // read request waiting in the reply queue
#define COM_NO_SLOT 0xFF

struct com_frame_t {
    u8 state; // COM_SLOT_*
    u8 seq;   // arrival order
    u8 obj;
    u8 type;
    u8 variant;
    u8 overflow;
    u16 len;
    u8 chk[2];
};

// Transmitter: state 0 idle, negative while sending.
struct com_tx_t {
    s8 state;
    u8 obj;
    u8 type;
    u16 len;
    u16 idx;
    u8 chk[2];
    const u8* data; // TxD, or the internal data record for object 4
    u8 variant;
};

struct com_fifo_t {
    u8 obj;
    u8 type;
    u8 variant;
    u8 slot; // the request's RxD slot, or COM_NO_SLOT
};

extern u8 com_rx_timeout; // 50 Hz down-counter of the receiver
extern com_rx_t RxC;
extern com_frame_t RxF[COM_RX_SLOTS];
extern u8 RxD[COM_RX_SLOTS][COM_RXD_SIZE];
extern com_tx_t TxC;
extern u8 TxD[COM_TXD_SIZE]; // the logger fills it for object 21
extern com_fifo_t TxC_Fifo[COM_FIFO_SIZE];
extern u8 TxC_Fifo_ctr;
extern u8 protocol_error; // error of the frame being processed
extern u8 RxD_Error;      // error waiting to be sent as object 255
extern u32 cookie;        // object 99, kept for the PC

// Access level (0, 12, 22, 32, 42, 52 from the PC) and the day code of the
// service levels, which the menus compare a typed code against.
extern u8 security;
extern char security_code[5];

// The texts that raise the access level over the wire, and the constants of
// the service levels' day codes. The host fills them from its settings; an
// all-zero code never matches.
struct access_codes_t {
    char level12[4];
    char level22[4];
    char service[3][4]; // levels 32, 42, 52
    u16 day_offset[3];
};
extern access_codes_t access_codes;

// Interrupt handlers: one byte in UDR1; the next byte out; the last byte left.
void UART_Receive();
void UART_Transmit();
void UART_Transmit_Complete();
void UART_EnableRx();
// Polled: at most one received frame dealt with and one reply started per call.
void UART_Com();
// Queues a frame to be sent; 0 when the queue was full and it was dropped.
u8 FifoIn(u8 obj, u8 type, u8 variant);

// Four digits (and a zero) from today's day * 100 + month + offset, modulo 10000.
void TimeCode(u16 offset, char* code);
// The device state as one byte for the PC and the docking station.
u8 GetK7xxStatus();
