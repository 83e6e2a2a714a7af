// What the debug and option windows change besides the environment: one-off
// edits of firmware data, the display language at run time, and the values
// the tool windows show under `get` names.
#pragma once

#include <string>

// "Set OPTS_SDCARD_CHECK": bit 2 of the device option byte of the internal
// data record (the working copy the firmware uses).
void sim_set_opts_sdcard_check();

// Languages in the command-line numbering: 0 German, 1 English (UK),
// 2 English (US), 3 French, 4 Spanish, 5 Finnish, 6 Polish, 7 Russian.
constexpr int kSimLanguageCount = 8;
// Command-line word of each language ("de", "uk", ...).
const char* sim_language_word(int language);
// The language of a command-line word, or -1.
int sim_language_from_word(const std::string& word);

// Stores the language pair in the simulation core; a running instrument
// takes it at once and redraws its display in full.
void sim_set_language(int language);
// The language last set, or the command line's before that.
int sim_selected_language();

// Tool window values under `get` names (bridge bars, board temperatures,
// converter channels, language, override state).
void sim_debug_register_values();
