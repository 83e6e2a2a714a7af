// Fixed-point arithmetic of the measuring chain, filters, name tables and
// bounded string routines.
#pragma once

#include "types.h"

// Norm scale: 10000 is 100 % of a range.
#define NORM_FULL 10000

// Display language index: 0 selects the first name variant, others the second.
extern u8 sprache;

// Core arithmetic. Results saturate to -32767..32767; quotients round half away
// from zero.
s16 MulDiv(s16 a, s16 b, s16 c);
s16 Add(s16 a, s16 b);
s16 Sub(s16 a, s16 b);
s16 Abs(s16 a);
s16 Limit(s16 x, s16 lo, s16 hi);
s16 Round(s16 x, s16 n);
s16 ChangePot(s16 v, s8 from, s8 to);
s8 ComparePotVal(s16 a, s8 pa, s16 b, s8 pb);

// Norm conversions.
s16 ADC2Norm(s16 x, s16 zero, s16 span);
s16 Norm2Readout(s16 n, s16 lo, s16 hi);
s16 Readout2Norm(s16 r, s16 lo, s16 hi, s16 step);
s16 Amplified2Norm(s16 raw, s16 gain, s16 zero, s16 span);

// Piecewise-linear tables: 17 points (norm step 625), 9 points (norm step
// 1250), or 33 y-values followed by 33 ascending x-values.
s16 x2y_16(s16 x, const s16* T);
s16 InvLinearize(s16 x, const s16* T);
s16 y2x_16(s16 y, const s16* T);
s16 Linearize(s16 y, const s16* T);
s16 x2y_8(s16 x, const s16* T);
s16 y2x_8(s16 y, const s16* T);
s16 x2y_yx(s16 x, const s16* T);
s16 y2x_yx(s16 y, const s16* T);
s16 Linearisierung(s8 mode, s16 x, const s16* T);

// Curve correction over a norm input: 'a'/'A' additive, others multiplicative;
// lower-case modes use a 17-point table, all others a 9-point table.
s16 Kompensation(char mode, s16 v, s16 x, const s16* T);
s16 Compensate(char mode, s16 v, s16 x, const s16* T);
s16 Influence(char mode, s16 v, s16 x, const s16* T);
s16 Kompensation_Quergase(s16 v, u8 n);

// Filters and lists (n >= 1).
s16 Average(const s16* list, u8 n);
void ShiftList(s16* list, s16 x, u8 n);
void RShiftList(s16* list, s16 x, u8 n);
s16 AveragingFilter(s16* buf, s16 x, u8 n);
s16 DynamicAveragingFilter(s16* buf, s16 x, u8 n, s16 band);
s16 Toleranzband(s16 x, s16 old, s16 band, u8 f, u8* count);

// Bits.
u16 GetBitMask(u8 b);
u8 GetBit8(u8 v, u8 b);
void SetBit8(u8* p, u8 b);
void ClearBit8(u8* p, u8 b);
void SetBit16(u16* p, u8 b);

// Units: long texts 7 bytes, short texts 4 bytes, two language variants.
#define GE_UNITS 22
extern const char ge_lang[GE_UNITS][2][7];
extern const char ge_kurz[GE_UNITS][2][4];
u8 GeTableIdx(u8 u);
const char* ge_string_long_from_ge(u8 u);
const char* ge_string_long(u8 s);
const char* ge_string_short(u8 s);

// Gas names by gas code through the name index map; index 0 is unnamed.
#define GA_NAMES 68
extern const u8 ga_map[256];
extern const char ga_kurz[GA_NAMES][2][4];
extern const char ga_lang[GA_NAMES][2][8];
u8 GaTableIdx(u8 g);
const char* ga_string_long_from_ga(u8 g);
const char* ga_string_long(u8 s);
const char* ga_string_short_from_ga(u8 g);
const char* ga_string_short(u8 s);
const char* ga_string_width(u8 s, u16 w);

// Lower explosion limit in tenths of %vol; 0 if unknown.
u16 SearchLEL(u8 g);

// Bounded string routines: nothing reads or writes past 256 bytes.
#define STRING_MAX 256
u8 String_Len(const char* s);
u8 String_IsEmpty(const char* s);
s16 String_Compare(const char* a, const char* b);
u8 String_Pos(const char* s, char c);
char* String_NCopy(char* d, const char* s, u16 n);
char* String_NCat(char* d, const char* s, u16 n);
char* String_ToUpper(char* s);
char* strcpy_g(char* d, const char* s);
char* strcat_g(char* d, const char* s);
char* String_PrependZero(char* d, const char* s, u8 n);
char* itoa(s16 v, char* buf);
char* utoa(u16 v, char* buf);
char* ultoa(u32 v, char* buf);
char* String_Pot10(s8 p, char* buf);
char* str_rebdg(u8 w, char* s);

// Display character set <-> Windows 8-bit code page.
char* Convert_To_CP125x(char* d, const char* s);
char* Convert_From_CP125x(char* d, const char* s);
