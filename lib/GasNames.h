#pragma once

namespace orn {

// Gas and unit names of the instrument, each in two language variants:
// variant 0 is the German one, any other variant the English one.

// Gas code 1..255 named so (short or long name, either variant, ASCII case
// ignored, surrounding blanks ignored); -1 for an unknown or null name.
// Where codes share a name the lowest code is returned.
int gasTypeFromCString(const char* name);

// Unit code 1..21 named so, by the same rules; -1 if none.
int gasUnitFromCString(const char* name);

// Names by code; "" for an unnamed or out-of-range code. The long gas name
// has up to 7 characters, the short one up to 3.
const char* gasLongName(int code, int variant);
const char* gasShortName(int code, int variant);
const char* gasUnitName(int code, int variant);
const char* gasUnitShortName(int code, int variant);

// Names for reports and console output: the long English names.
const char* gasTypeToCString(int code);
const char* gasUnitToCString(int code);

} // namespace orn
