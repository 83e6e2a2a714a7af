// Texts of the display languages, by text id.
#pragma once

#include "types.h"

// Ids 0..291 hold texts; the last slots stay empty (null).
#define TEXT_COUNT 292
#define TEXT_SLOTS 296

extern const char* const english[TEXT_SLOTS];
extern const char* const german[TEXT_SLOTS];
extern const char* const spanish[TEXT_SLOTS];

// Language code of each index of `sprache`: 0 German, 1 English, 3 Spanish.
extern const u8 supported_language_codes[3];

// The text of the current language; null for an unused id.
const char* GetString(u16 id);
u8 GetCurrentLanguageCode();
// An index above 2 gives English (1).
u8 GetLanguageCodeFromIndex(u8 index);
// A code without a table gives the English index.
u8 GetLanguageIndexFromCode(u8 code);
// Languages that put the unit before the gas in the sensor settings.
u8 MenuIsPrefix();
// Two-letter codes of the built-in languages, "DE EN ES", for the splash screen.
const char* LanguageCodes();
