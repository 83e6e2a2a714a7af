// Check values of stored records: the two-byte running check, CRC-16-CCITT and
// the bitwise CRC-16 with polynomial 0x8005.
#pragma once

#include "types.h"

// chk[0] is c0, chk[1] is c1; a protected record stores c1, then c0.
void CheckInit(u8* chk);
void CheckByte(u8 b, u8* chk);
void CheckField(const void* buf, u8* chk, u16 n);

// The same step on one 16-bit value: low byte c0, high byte c1 (start 0x3418).
u16 CRC16ORN(u16 crc, u8 b);
u16 CheckBufOrn(u16 init, const void* buf, u16 n);

// CRC-16-CCITT, polynomial 0x1021, most significant bit first.
extern const u16 CRC16CCITT_lookup[256];
u16 CRC16CCITT(u16 crc, u8 b);
u16 CheckBufCcitt(u16 init, const void* buf, u16 n);
u16 CRC16CCITTarray(u16 init, u8 n, const void* buf);

// Polynomial 0x8005, non-reflected, augmented: the message bits are shifted in.
u16 CRC(u16 crc, u8 b);
