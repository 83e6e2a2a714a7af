// Two-wire bus master: serial EEPROMs, the clock chip and the sensor memories.
#pragma once

#include "types.h"

// Bus addresses, write form.
#define I2C_EEP_INT 0xA0
#define I2C_RTC 0xA2
#define I2C_EEP_LOG 0xA4
#define I2C_MIRROR_OFFSET 1024

// Result bits; the 2x layer ORs them together.
#define I2C_ERR_START 0x01 // also: received byte not acknowledged as expected
#define I2C_ERR_SLA 0x02
#define I2C_ERR_POINTER 0x04
#define I2C_ERR_RESTART 0x08
#define I2C_ERR_DATA 0x20
#define I2C_ERR_CHECK 0x80
#define I2C_ERR_BUSY 0xCC // device did not come back after a page write

// Byte level.
u8 I2C_Start();
u8 I2C_Stop();
u8 I2C_Write_Slave_Address(u8 sla);
u8 I2C_Write_Byte(u8 b);
u8 I2C_Read_Byte(u8 ack, u8* b);
u8 I2C_Read_Data(u8* buf, u16 n);
u8 I2C_Write_Data(const u8* buf, u16 n);

// Addressing; I2C_Write_Code and I2C_WriteSlaveAndPointer leave the bus held.
u8 I2C_Write_Code(u8 sla);
u8 I2C_Scan(u8 sla);
u8 I2C_Test(u8 sla);
u8 I2C_WriteSlaveAndPointer(u8 chip, u16 ptr);

// Block transfers. Modes: 'W' raw, 'A' with check bytes, 'I' with CRC
// (writing); 'R' raw, 'A', 'C' compare only (buf may be null), 'I' (reading).
u8 I2C_Write(u8 chip, u16 ptr, const void* data, u16 n, u8 mode);
u8 I2C_Read(u8 chip, u16 ptr, void* buf, u16 n, u8 mode);

// Protected records with a mirror copy 1024 bytes above, where one exists.
u8 I2C_Write_2x(u8 chip, u16 ptr, const void* data, u16 n);
u8 I2C_Read_2x(u8 chip, u16 ptr, void* buf, u16 n);

u8 I2C_Has_Mirror(u8 chip, u16 ptr);
u16 I2C_Mirror_Offset(u8 chip, u16 ptr);
u8 ChipOfSensor(u8 n);
u8 ChipOfPhysSensor(u8 n);
