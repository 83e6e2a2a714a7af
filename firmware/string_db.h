// Texts of the display languages.
#pragma once

#include "types.h"

// Two-letter codes of the built-in display languages, for the splash screen.
const char* LanguageCodes();
