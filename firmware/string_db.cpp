/*
 * Picks the display text for an id from one of three parallel tables, chosen by the language code
 * that follows from the index held in sprache: code 0 reads german, code 3 reads spanish and any
 * other code reads english. supported_language_codes maps a language index 0..2 to the codes 0, 1
 * and 3, and GetLanguageIndexFromCode maps back. LanguageCodes builds a space-separated list of
 * two-letter names from the same array. The tables share one slot order, so an id stands for the
 * same text in every language, and national letters are written with the escape macros below.
 */
#include "string_db.h"

#include "cnv.h"

// Position is the language index kept in sprache, value is the language code; code 2 is not in the
// list, so it is never produced from an index.
const u8 supported_language_codes[3] = {0, 1, 3};

// Two-letter name of each language code (code 2 has no table of its own).
static const char language_names[4][3] = {"DE", "EN", "FR", "ES"};
// Nine bytes exactly: three two-letter names, two separating spaces and the terminator, filled by
// LanguageCodes.
static char language_codes[3 * 3];

const char* GetString(u16 id) {
    // An id past the tables gives a null pointer, as do the unfilled slots, so one null check
    // covers both cases.
    if (id >= TEXT_SLOTS)
        return 0;
    // The language is looked up again on each call, so a change of sprache applies to the very
    // next text fetched.
    switch (GetCurrentLanguageCode()) {
    case 0:
        return german[id];
    case 3:
        return spanish[id];
    default:
        return english[id];
    }
}

// Index 0, 1 or 2 gives code 0, 1 or 3; any higher index falls back to code 1, which GetString
// serves from the english table.
u8 GetLanguageCodeFromIndex(u8 index) {
    if (index > 2)
        return 1;
    return supported_language_codes[index];
}

u8 GetCurrentLanguageCode() {
    return GetLanguageCodeFromIndex(sprache);
}

// Inverse of GetLanguageCodeFromIndex for codes 0, 1 and 3; code 2 and any unknown code give index
// 1, so a trip from such a code to an index and back ends at code 1.
u8 GetLanguageIndexFromCode(u8 code) {
    switch (code) {
    case 0:
        return 0;
    case 3:
        return 2;
    default:
        return 1;
    }
}

// GetCurrentLanguageCode only yields 0, 1 or 3, so of the two codes tested only 3 can make this
// return 1.
u8 MenuIsPrefix() {
    u8 code = GetCurrentLanguageCode();
    return code == 2 || code == 3;
}

// Rebuilt on every call into the one static buffer, so every caller gets the same pointer and sees
// the latest contents. Worked: codes 0, 1 and 3 pick the names DE, EN and ES, which gives "DE EN
// ES", eight characters plus the terminator.
const char* LanguageCodes() {
    u8 n = 0;
    for (u8 i = 0; i < 3; i++) {
        // language_names is indexed by language code, not by index, which is why it has a row for
        // each code 0 to 3.
        const char* name = language_names[supported_language_codes[i]];
        if (i > 0)
            language_codes[n++] = ' ';
        language_codes[n++] = name[0];
        language_codes[n++] = name[1];
    }
    language_codes[n] = 0;
    return language_codes;
}

// National letters of the display character set (codes 0x89..0xA7), named as
// in HTML so that the translations stay readable.
#define Auml "\x89"
// Each letter is a literal of its own and is joined to its neighbours by string concatenation;
// written inside one literal, a hex escape would take in any hex digits that follow it, as in
// "\x8Ea", which the language reads as a single escape.
#define Ouml "\x8A"
#define Uuml "\x8B"
#define auml "\x8C"
#define ouml "\x8D"
#define uuml "\x8E"
#define eacute "\x8F"
#define ecirc "\x90"
#define egrave "\x91"
#define ocirc "\x92"
#define agrave "\x93"
#define Ntilde "\x94"
#define ntilde "\x95"
#define Aogon "\x96"
#define Cacute "\x97"
#define Eogon "\x98"
#define Lstrok "\x99"
#define Nacute "\x9A"
#define Oacute "\x9B"
#define Sacute "\x9C"
#define Zacute "\x9D"
#define Zdot "\x9E"
#define aogon "\x9F"
#define cacute "\xA0"
#define eogon "\xA1"
#define lstrok "\xA2"
#define nacute "\xA3"
#define oacute "\xA4"
#define sacute "\xA5"
#define zacute "\xA6"
#define zdot "\xA7"

// The tables keep the English line breaks; Spanish letters the display lacks
// (a, i, u with acute) are written plain. Slots from TEXT_COUNT on stay null.
const char* const english[TEXT_SLOTS] = {
    "Self test",                                            // 0
    "Alarm 1",                                              // 1
    "Alarm 2",                                              // 2
    "Alarm 3",                                              // 3
    "Alarm 2/STEL/TWA",                                     // 4
    "User:",                                                // 5
    "Location:",                                            // 6
    "status",                                               // 7
    "NEXT\nINSPECTION",                                     // 8
    "INSPECTION\nOVERDUE!",                                 // 9
    "NEXT\nCALIBRATION",                                    // 10
    "NEXT\nBUMP TEST",                                      // 11
    "CALIBRATION\nOVERDUE!",                                // 12
    "BUMP TEST\nOVERDUE!",                                  // 13
    "last",                                                 // 14
    "next",                                                 // 15
    "last",                                                 // 16
    "next",                                                 // 17
    "Sensor test",                                          // 18
    "WARNING!",                                             // 19
    "Clock set\nback to",                                   // 20
    "Clock chip\nnot working!",                             // 21
    "Set clock!",                                           // 22
    "One or more sensors\nmarked with {\nare defective!",   // 23
    "DATA\nCORRUPTION",                                     // 24
    "SENSOR\nDEFECTIVE",                                    // 25
    "Sensor\nnot available!",                               // 26
    "Deactivate sensor\nin the system menu!",               // 27
    "Detection\nnot possible!",                             // 28
    "Plug the sensor\nin EC1!",                             // 29
    "Plug the sensor\nin EC2 or EC3!",                      // 30
    "Bad signal\nquality",                                  // 31
    "Gas not\nsupported",                                   // 32
    "Calibration dates",                                    // 33
    "CALIBRATION\nneeded!",                                 // 34
    "CALIBRATION",                                          // 35
    "or replacement\nneeded!",                              // 36
    "REPLACEMENT",                                          // 37
    "needed!",                                              // 38
    "in ",                                                  // 39
    " at the latest\nneeded!",                              // 40
    "Replace sensor!",                                      // 41
    "Alarm",                                                // 42
    "Alarms",                                               // 43
    "15'STEL",                                              // 44
    "8h TWA",                                               // 45
    "CHECK\nALARMS",                                        // 46
    "WARM-UP",                                              // 47
    "ALL SENSORS\nREADY",                                   // 48
    "ALARMS\nACTIVE",                                       // 49
    "ALARMS\nINACTIVE",                                     // 50
    "%LEL-RANGE",                                           // 51
    "HI%-RANGE",                                            // 52
    "STEALTH MODE",                                         // 53
    "MONITORING",                                           // 54
    "NO SENSORS",                                           // 55
    "NO\nSENSORS!",                                         // 56
    "Monitoring starts",                                    // 57
    "in x seconds",                                         // 58
    "-Sensor",                                              // 59
    "Press Zero to\nrun AutoCal-Air",                       // 60
    "GAS\nCONCENTRATION\nTOO HIGH",                         // 61
    "PUMP ON",                                              // 62
    "PUMP OFF",                                             // 63
    "PUMP\nFAULT",                                          // 64
    "PUMP\nUNSUPPORTED",                                    // 65
    "Battery: ",                                            // 66
    "Min",                                                  // 67
    "Max",                                                  // 68
    "Readout",                                              // 69
    "Peak",                                                 // 70
    "PUMP",                                                 // 71
    "Pump",                                                 // 72
    "No pump",                                              // 73
    "Status:",                                              // 74
    "Pump ready",                                           // 75
    "Pump running",                                         // 76
    "Flow error",                                           // 77
    "Pump fault",                                           // 78
    "Fault!",                                               // 79
    "wrong version",                                        // 80
    "Low battery",                                          // 81
    "Battery empty",                                        // 82
    "Open  cover !",                                        // 83
    "Connection\nlost!",                                    // 84
    "Connection\nfaulty",                                   // 85
    "Remove pump!",                                         // 86
    "SWITCH-OFF",                                           // 87
    "automatic",                                            // 88
    "O F F",                                                // 89
    "REMOVE\nBATTERY!",                                     // 90
    "BUTTON!",                                              // 91
    "Error",                                                // 92
    "!DANGER!",                                             // 93
    "Zeroing",                                              // 94
    "Calibration",                                          // 95
    "Saving",                                               // 96
    "not completed",                                        // 97
    "Readout too high",                                     // 98
    "Readout too low",                                      // 99
    "Signal not\ndetectable",                               // 100
    "Signal unstable",                                      // 101
    "Memory error",                                         // 102
    "AutoCal report",                                       // 103
    "Aborted",                                              // 104
    "Zero",                                                 // 105
    "Calibrate",                                            // 106
    "Information",                                          // 107
    "CH4(CC)-Supply voltage",                               // 108
    "Select location",                                      // 109
    "Edit location",                                        // 110
    "Select user",                                          // 111
    "Edit user",                                            // 112
    "<no entry>",                                           // 113
    "Signal :",                                             // 114
    "stable",                                               // 115
    "unstable",                                             // 116
    "Readout:",                                             // 117
    "ZeroGas:",                                             // 118
    "CalGas :",                                             // 119
    "! ERROR !",                                            // 120
    "Code ",                                                // 121
    "Option menu",                                          // 122
    "Anti-Lazy-Batt.",                                      // 123
    "Anti-Lazy days",                                       // 124
    "Anti-Lazy-Batt.\nactivating",                          // 125
    "Anti-Lazy-Batt.\nrunning",                             // 126
    "Alarm clock menu",                                     // 127
    "Alarm clock",                                          // 128
    "wake-up",                                              // 129
    "daily",                                                // 130
    "Time",                                                 // 131
    "System options",                                       // 132
    "24h",                                                  // 133
    "AM/PM",                                                // 134
    "Zoom display",                                         // 135
    "MEMORY ERROR",                                         // 136
    "DEVICE",                                               // 137
    "CLOCK",                                                // 138
    "BATTERY",                                              // 139
    "CRC",                                                  // 140
    "Gas",                                                  // 141
    "Gas unit",                                             // 142
    "Unit and Gas",                                         // 143
    "Range and Gas",                                        // 144
    "%LEL",                                                 // 145
    "Vol%",                                                 // 146
    "Contrast",                                             // 147
    "LEL",                                                  // 148
    "4.4Vol%",                                              // 149
    "5.0Vol%",                                              // 150
    "Security code",                                        // 151
    "WRONG CODE!",                                          // 152
    "EXIT",                                                 // 153
    "SAVE NEW\nADJUSTMENT?",                                // 154
    "Main menu",                                            // 155
    "Location",                                             // 156
    "User",                                                 // 157
    "Data logger",                                          // 158
    "Confidence blip",                                      // 159
    " sec. interval",                                       // 160
    "Service",                                              // 161
    "AutoCal",                                              // 162
    "Options",                                              // 163
    "-MENU",                                                // 164
    "-ZERO",                                                // 165
    "-SPAN",                                                // 166
    "Service menu",                                         // 167
    "System",                                               // 168
    "Sensors",                                              // 169
    "Super service menu",                                   // 170
    "Sensor menu",                                          // 171
    "SN:",                                                  // 172
    "NR:",                                                  // 173
    "TR:",                                                  // 174
    "OT:",                                                  // 175
    " day",                                                 // 176
    " days",                                                // 177
    "No sensors\nenabled for\n",                            // 178
    "",                                                     // 179
    "Logger menu",                                          // 180
    "Full",                                                 // 181
    "Mode",                                                 // 182
    "Interval",                                             // 183
    "Peak",                                                 // 184
    "Instant",                                              // 185
    "Average",                                              // 186
    "Clear data?",                                          // 187
    "Data logger\ninactive",                                // 188
    "-CalDates",                                            // 189
    "Time menu",                                            // 190
    "Inspection",                                           // 191
    "System option menu",                                   // 192
    "Bump test",                                            // 193
    "Calibration",                                          // 194
    "Calibration",                                          // 195
    "Inspection (6m/12m)",                                  // 196
    "DD.MMM.YYYY",                                          // 197
    "MMM/DD/YYYY",                                          // 198
    "hh:mm:ss",                                             // 199
    "hh:mm",                                                // 200
    "Next date:",                                           // 201
    "System menu",                                          // 202
    "Sensor select",                                        // 203
    "EEPROM",                                               // 204
    "Reference voltage",                                    // 205
    "Serial number ",                                       // 206
    "Sysinfo menu",                                         // 207
    "Device",                                               // 208
    "Version",                                              // 209
    "Serial",                                               // 210
    "Lang.",                                                // 211
    "German",                                               // 212
    "English (UK)",                                         // 213
    "English (US)",                                         // 214
    "French",                                               // 215
    "Finnish",                                              // 216
    "Polish",                                               // 217
    "Spanish",                                              // 218
    "Russian",                                              // 219
    "Vibrator",                                             // 220
    "Battery",                                              // 221
    "NiMH",                                                 // 222
    "Alkaline",                                             // 223
    "HWVariant",                                            // 224
    "AL-Latching",                                          // 225
    "Auto save",                                            // 226
    "Access",                                               // 227
    "Standard",                                             // 228
    "Restricted",                                           // 229
    "Intervals",                                            // 230
    "AutoCal menu",                                         // 231
    "Super-AutoCal menu",                                   // 232
    "AutoCal with",                                         // 233
    "ZERO: fresh air",                                      // 234
    "CAL: test gas",                                        // 235
    "AIR:",                                                 // 236
    "GAS:",                                                 // 237
    " fresh air",                                           // 238
    " test gas",                                            // 239
    "No calibration\ncap found!",                           // 240
    "Make sure that\ngas is applied!",                      // 241
    "Continue?",                                            // 242
    "AutoCal-Air",                                          // 243
    "AutoCal-Gas",                                          // 244
    "starts in",                                            // 245
    " sec.",                                                // 246
    "seconds",                                              // 247
    "LOW BATTERY!",                                         // 248
    "Alarm function\nreduced!\nDevice may turn\noff soon!", // 249
    "POWER SAVE\nMODE",                                     // 250
    "Device will turn\noff within",                         // 251
    "at the latest!",                                       // 252
    " MINUTE",                                              // 253
    " MINUTES",                                             // 254
    "Charging time",                                        // 255
    "Trickle charge",                                       // 256
    "Remove charger!",                                      // 257
    "Alkalines\nnot\nchargeable!",                          // 258
    "Fresh air?",                                           // 259
    "WUP",                                                  // 260
    "WUP",                                                  // 261
    "Warm-up",                                              // 262
    "STEL",                                                 // 263
    "TWA",                                                  // 264
    "DS\nconnection\nlost",                                 // 265
    "Docking station",                                      // 266
    "DS information",                                       // 267
    "DS version:  ",                                        // 268
    "UPDATE",                                               // 269
    "upgrade to\nversion ",                                 // 270
    "?",                                                    // 271
    "Bump test",                                            // 272
    "Bump test\nstarts in",                                 // 273
    "Calibration\nstarts in",                               // 274
    "Preparing",                                            // 275
    "Bump test report",                                     // 276
    "Preparing\nAutoCal-Air",                               // 277
    "Preparing\nAutoCal-Gas",                               // 278
    "No report\navailable",                                 // 279
    "Please wait",                                          // 280
    "Zero report (Air)",                                    // 281
    "Cal report (Gas)",                                     // 282
    "Horn",                                                 // 283
    "LED",                                                  // 284
    "Monday",                                               // 285
    "Tuesday",                                              // 286
    "Wednesday",                                            // 287
    "Thursday",                                             // 288
    "Friday",                                               // 289
    "Saturday",                                             // 290
    "Sunday",                                               // 291
};

// Read when the language code is 0, in the same slot order as english; slot 177 is completed with
// an extra "n" for plural day counts in ShowSensorLifetimeWarning.
const char* const german[TEXT_SLOTS] = {
    "Selbsttest",                                                            // 0
    "Alarm 1",                                                               // 1
    "Alarm 2",                                                               // 2
    "Alarm 3",                                                               // 3
    "Alarm 2/KZW/LZW",                                                       // 4
    "Benutzer:",                                                             // 5
    "Standort:",                                                             // 6
    "Status",                                                                // 7
    "N" Auml "CHSTE\nINSPEKTION",                                            // 8
    "INSPEKTION\n" Uuml "BERF" Auml "LLIG!",                                 // 9
    "N" Auml "CHSTE\nKALIBRIERUNG",                                          // 10
    "N" Auml "CHSTER\nFUNKTIONSTEST",                                        // 11
    "KALIBRIERUNG\n" Uuml "BERF" Auml "LLIG!",                               // 12
    "FUNKTIONSTEST\n" Uuml "BERF" Auml "LLIG!",                              // 13
    "letzte",                                                                // 14
    "n" auml "chste",                                                        // 15
    "letzte",                                                                // 16
    "n" auml "chste",                                                        // 17
    "Sensortest",                                                            // 18
    "WARNUNG!",                                                              // 19
    "Uhr zur" uuml "ck-\ngestellt auf",                                      // 20
    "Uhrenchip\ndefekt!",                                                    // 21
    "Uhr stellen!",                                                          // 22
    "Ein oder mehrere\nmit { markierte\nSensoren defekt!",                   // 23
    "DATEN\nFEHLERHAFT",                                                     // 24
    "SENSOR\nDEFEKT",                                                        // 25
    "Sensor\nnicht vorhanden!",                                              // 26
    "Sensor im System-\nmen" uuml " deaktivieren!",                          // 27
    "Messung\nnicht m" ouml "glich!",                                        // 28
    "Sensor in EC1\nstecken!",                                               // 29
    "Sensor in EC2\noder EC3 stecken!",                                      // 30
    "Schlechte\nSignalqualit" auml "t",                                      // 31
    "Gas nicht\nunterst" uuml "tzt",                                         // 32
    "Kalibriertermine",                                                      // 33
    "KALIBRIERUNG\nn" ouml "tig!",                                           // 34
    "KALIBRIERUNG",                                                          // 35
    "oder Austausch\nn" ouml "tig!",                                         // 36
    "AUSTAUSCH",                                                             // 37
    "n" ouml "tig!",                                                         // 38
    "in ",                                                                   // 39
    " sp" auml "testens\nn" ouml "tig!",                                     // 40
    "Sensor tauschen!",                                                      // 41
    "Alarm",                                                                 // 42
    "Alarme",                                                                // 43
    "15'KZW",                                                                // 44
    "8h LZW",                                                                // 45
    "ALARME\nPR" Uuml "FEN",                                                 // 46
    "EINLAUF",                                                               // 47
    "ALLE SENSOREN\nBEREIT",                                                 // 48
    "ALARME\nAKTIV",                                                         // 49
    "ALARME\nINAKTIV",                                                       // 50
    "%UEG-BEREICH",                                                          // 51
    "HI%-BEREICH",                                                           // 52
    "LAUTLOS-MODUS",                                                         // 53
    Uuml "BERWACHUNG",                                                       // 54
    "KEINE SENSOREN",                                                        // 55
    "KEINE\nSENSOREN!",                                                      // 56
    "Messung startet",                                                       // 57
    "in x Sekunden",                                                         // 58
    "-Sensor",                                                               // 59
    "Null dr" uuml "cken f" uuml "r\nAutoCal-Luft",                          // 60
    "GAS-\nKONZENTRATION\nZU HOCH",                                          // 61
    "PUMPE EIN",                                                             // 62
    "PUMPE AUS",                                                             // 63
    "PUMPE\nGEST" Ouml "RT",                                                 // 64
    "PUMPE\nUNZUL" Auml "SSIG",                                              // 65
    "Batterie: ",                                                            // 66
    "Min",                                                                   // 67
    "Max",                                                                   // 68
    "Messwert",                                                              // 69
    "Spitze",                                                                // 70
    "PUMPE",                                                                 // 71
    "Pumpe",                                                                 // 72
    "Keine Pumpe",                                                           // 73
    "Status:",                                                               // 74
    "Pumpe bereit",                                                          // 75
    "Pumpe l" auml "uft",                                                    // 76
    "Flussfehler",                                                           // 77
    "Pumpenst" ouml "rung",                                                  // 78
    "St" ouml "rung!",                                                       // 79
    "falsche Version",                                                       // 80
    "Batterie schwach",                                                      // 81
    "Batterie leer",                                                         // 82
    "Deckel " ouml "ffnen !",                                                // 83
    "Verbindung\nverloren!",                                                 // 84
    "Verbindung\nfehlerhaft",                                                // 85
    "Pumpe abnehmen!",                                                       // 86
    "ABSCHALTUNG",                                                           // 87
    "automatisch",                                                           // 88
    "A U S",                                                                 // 89
    "BATTERIE\nENTFERNEN!",                                                  // 90
    "TASTE!",                                                                // 91
    "Fehler",                                                                // 92
    "!GEFAHR!",                                                              // 93
    "Nullpunkt",                                                             // 94
    "Kalibrierung",                                                          // 95
    "Speichern",                                                             // 96
    "nicht beendet",                                                         // 97
    "Messwert zu hoch",                                                      // 98
    "Messwert zu niedrig",                                                   // 99
    "Signal nicht\nerkennbar",                                               // 100
    "Signal instabil",                                                       // 101
    "Speicherfehler",                                                        // 102
    "AutoCal-Bericht",                                                       // 103
    "Abgebrochen",                                                           // 104
    "Null",                                                                  // 105
    "Kalibrieren",                                                           // 106
    "Information",                                                           // 107
    "CH4(WT)-Speisespannung",                                                // 108
    "Standort w" auml "hlen",                                                // 109
    "Standort " auml "ndern",                                                // 110
    "Benutzer w" auml "hlen",                                                // 111
    "Benutzer " auml "ndern",                                                // 112
    "<kein Eintrag>",                                                        // 113
    "Signal :",                                                              // 114
    "stabil",                                                                // 115
    "instabil",                                                              // 116
    "Messwert:",                                                             // 117
    "Nullgas :",                                                             // 118
    "Pr" uuml "fgas :",                                                      // 119
    "! FEHLER !",                                                            // 120
    "Code ",                                                                 // 121
    "Optionsmen" uuml,                                                       // 122
    "Anti-Lazy-Batt.",                                                       // 123
    "Anti-Lazy-Tage",                                                        // 124
    "Anti-Lazy-Batt.\nwird aktiviert",                                       // 125
    "Anti-Lazy-Batt.\nl" auml "uft",                                         // 126
    "Weckermen" uuml,                                                        // 127
    "Wecker",                                                                // 128
    "Wecken",                                                                // 129
    "t" auml "glich",                                                        // 130
    "Zeit",                                                                  // 131
    "Systemoptionen",                                                        // 132
    "24h",                                                                   // 133
    "AM/PM",                                                                 // 134
    "Anzeige-Zoom",                                                          // 135
    "SPEICHERFEHLER",                                                        // 136
    "GER" Auml "T",                                                          // 137
    "UHR",                                                                   // 138
    "BATTERIE",                                                              // 139
    "CRC",                                                                   // 140
    "Gas",                                                                   // 141
    "Gaseinheit",                                                            // 142
    "Einheit und Gas",                                                       // 143
    "Bereich und Gas",                                                       // 144
    "%UEG",                                                                  // 145
    "Vol%",                                                                  // 146
    "Kontrast",                                                              // 147
    "UEG",                                                                   // 148
    "4.4Vol%",                                                               // 149
    "5.0Vol%",                                                               // 150
    "Sicherheitscode",                                                       // 151
    "FALSCHER CODE!",                                                        // 152
    "ENDE",                                                                  // 153
    "NEUE WERTE\nSPEICHERN?",                                                // 154
    "Hauptmen" uuml,                                                         // 155
    "Standort",                                                              // 156
    "Benutzer",                                                              // 157
    "Datenlogger",                                                           // 158
    "Betriebssignal",                                                        // 159
    " Sek. Intervall",                                                       // 160
    "Service",                                                               // 161
    "AutoCal",                                                               // 162
    "Optionen",                                                              // 163
    "-MEN" Uuml,                                                             // 164
    "-NULL",                                                                 // 165
    "-EMPF.",                                                                // 166
    "Servicemen" uuml,                                                       // 167
    "System",                                                                // 168
    "Sensoren",                                                              // 169
    "Super-Servicemen" uuml,                                                 // 170
    "Sensormen" uuml,                                                        // 171
    "SN:",                                                                   // 172
    "NR:",                                                                   // 173
    "TR:",                                                                   // 174
    "OT:",                                                                   // 175
    " Tag",                                                                  // 176
    " Tage",                                                                 // 177
    "Keine Sensoren\naktiviert f" uuml "r\n",                                // 178
    "",                                                                      // 179
    "Loggermen" uuml,                                                        // 180
    "Voll",                                                                  // 181
    "Modus",                                                                 // 182
    "Intervall",                                                             // 183
    "Spitze",                                                                // 184
    "Momentan",                                                              // 185
    "Mittelwert",                                                            // 186
    "Daten l" ouml "schen?",                                                 // 187
    "Datenlogger\ninaktiv",                                                  // 188
    "-KalDaten",                                                             // 189
    "Zeitmen" uuml,                                                          // 190
    "Inspektion",                                                            // 191
    "Systemoptionsmen" uuml,                                                 // 192
    "Funktionstest",                                                         // 193
    "Kalibrierung",                                                          // 194
    "Kalibrierung",                                                          // 195
    "Inspektion (6M/12M)",                                                   // 196
    "TT.MMM.JJJJ",                                                           // 197
    "MMM/TT/JJJJ",                                                           // 198
    "hh:mm:ss",                                                              // 199
    "hh:mm",                                                                 // 200
    "N" auml "chster Termin:",                                               // 201
    "Systemmen" uuml,                                                        // 202
    "Sensorauswahl",                                                         // 203
    "EEPROM",                                                                // 204
    "Referenzspannung",                                                      // 205
    "Seriennummer ",                                                         // 206
    "Sysinfo-Men" uuml,                                                      // 207
    "Ger" auml "t",                                                          // 208
    "Version",                                                               // 209
    "Seriennr.",                                                             // 210
    "Spr.",                                                                  // 211
    "Deutsch",                                                               // 212
    "Englisch (UK)",                                                         // 213
    "Englisch (US)",                                                         // 214
    "Franz" ouml "sisch",                                                    // 215
    "Finnisch",                                                              // 216
    "Polnisch",                                                              // 217
    "Spanisch",                                                              // 218
    "Russisch",                                                              // 219
    "Vibrator",                                                              // 220
    "Batterie",                                                              // 221
    "NiMH",                                                                  // 222
    "Alkali",                                                                // 223
    "HW-Variante",                                                           // 224
    "AL-Selbsthaltung",                                                      // 225
    "Autom. Speichern",                                                      // 226
    "Zugang",                                                                // 227
    "Standard",                                                              // 228
    "Eingeschr" auml "nkt",                                                  // 229
    "Intervalle",                                                            // 230
    "AutoCal-Men" uuml,                                                      // 231
    "Super-AutoCal-Men" uuml,                                                // 232
    "AutoCal mit",                                                           // 233
    "NULL: Frischluft",                                                      // 234
    "KAL: Pr" uuml "fgas",                                                   // 235
    "LUFT:",                                                                 // 236
    "GAS:",                                                                  // 237
    " Frischluft",                                                           // 238
    " Pr" uuml "fgas",                                                       // 239
    "Keine Kalibrier-\nkappe gefunden!",                                     // 240
    "Sicherstellen, dass\nGas anliegt!",                                     // 241
    "Fortfahren?",                                                           // 242
    "AutoCal-Luft",                                                          // 243
    "AutoCal-Gas",                                                           // 244
    "startet in",                                                            // 245
    " Sek.",                                                                 // 246
    "Sekunden",                                                              // 247
    "AKKU SCHWACH!",                                                         // 248
    "Alarmfunktion\neingeschr" auml "nkt!\nGer" auml "t schaltet\nbald ab!", // 249
    "STROMSPAR-\nMODUS",                                                     // 250
    "Ger" auml "t schaltet ab\ninnerhalb von",                               // 251
    "sp" auml "testens!",                                                    // 252
    " MINUTE",                                                               // 253
    " MINUTEN",                                                              // 254
    "Ladezeit",                                                              // 255
    "Erhaltungsladung",                                                      // 256
    "Ladeger" auml "t trennen!",                                             // 257
    "Alkalibatterien\nnicht\nladbar!",                                       // 258
    "Frischluft?",                                                           // 259
    "EINL",                                                                  // 260
    "EINL",                                                                  // 261
    "Einlauf",                                                               // 262
    "KZW",                                                                   // 263
    "LZW",                                                                   // 264
    "DS-\nVerbindung\nverloren",                                             // 265
    "Dockingstation",                                                        // 266
    "DS-Information",                                                        // 267
    "DS-Version:  ",                                                         // 268
    "UPDATE",                                                                // 269
    "Upgrade auf\nVersion ",                                                 // 270
    "?",                                                                     // 271
    "Funktionstest",                                                         // 272
    "Funktionstest\nstartet in",                                             // 273
    "Kalibrierung\nstartet in",                                              // 274
    "Vorbereitung",                                                          // 275
    "Funktionstestbericht",                                                  // 276
    "Vorbereitung\nAutoCal-Luft",                                            // 277
    "Vorbereitung\nAutoCal-Gas",                                             // 278
    "Kein Bericht\nvorhanden",                                               // 279
    "Bitte warten",                                                          // 280
    "Nullbericht (Luft)",                                                    // 281
    "Kal.-Bericht (Gas)",                                                    // 282
    "Hupe",                                                                  // 283
    "LED",                                                                   // 284
    "Montag",                                                                // 285
    "Dienstag",                                                              // 286
    "Mittwoch",                                                              // 287
    "Donnerstag",                                                            // 288
    "Freitag",                                                               // 289
    "Samstag",                                                               // 290
    "Sonntag",                                                               // 291
};

// Read when the language code is 3, the only code for which MenuIsPrefix returns 1; same slot
// order as english.
const char* const spanish[TEXT_SLOTS] = {
    "Autotest",                                                                 // 0
    "Alarma 1",                                                                 // 1
    "Alarma 2",                                                                 // 2
    "Alarma 3",                                                                 // 3
    "Alarma 2/PUNTA/MEDIA",                                                     // 4
    "Usuario:",                                                                 // 5
    "Ubicaci" oacute "n:",                                                      // 6
    "estado",                                                                   // 7
    "PR" Oacute "XIMA\nINSPECCI" Oacute "N",                                    // 8
    "INSPECCI" Oacute "N\nVENCIDA!",                                            // 9
    "PR" Oacute "XIMA\nCALIBRACI" Oacute "N",                                   // 10
    "PR" Oacute "XIMA\nPRUEBA DE GAS",                                          // 11
    "CALIBRACI" Oacute "N\nVENCIDA!",                                           // 12
    "PRUEBA DE GAS\nVENCIDA!",                                                  // 13
    "ultima",                                                                   // 14
    "pr" oacute "xima",                                                         // 15
    "ultima",                                                                   // 16
    "pr" oacute "xima",                                                         // 17
    "Prueba de sensor",                                                         // 18
    "ATENCI" Oacute "N!",                                                       // 19
    "Reloj\nretrasado a",                                                       // 20
    "Chip de reloj\nno funciona!",                                              // 21
    "Ajuste el reloj!",                                                         // 22
    "Uno o mas sensores\nmarcados con {\nestan defectuosos!",                   // 23
    "DATOS\nCORRUPTOS",                                                         // 24
    "SENSOR\nDEFECTUOSO",                                                       // 25
    "Sensor\nno disponible!",                                                   // 26
    "Desactive el sensor\nen el menu sistema!",                                 // 27
    "Detecci" oacute "n\nimposible!",                                           // 28
    "Conecte el sensor\nen EC1!",                                               // 29
    "Conecte el sensor\nen EC2 o EC3!",                                         // 30
    "Mala calidad\nde se" ntilde "al",                                          // 31
    "Gas no\nsoportado",                                                        // 32
    "Fechas calibraci" oacute "n",                                              // 33
    "CALIBRACI" Oacute "N\nnecesaria!",                                         // 34
    "CALIBRACI" Oacute "N",                                                     // 35
    "o reemplazo\nnecesario!",                                                  // 36
    "REEMPLAZO",                                                                // 37
    "necesario!",                                                               // 38
    "en ",                                                                      // 39
    " a mas tardar\nnecesario!",                                                // 40
    "Cambie el sensor!",                                                        // 41
    "Alarma",                                                                   // 42
    "Alarmas",                                                                  // 43
    "15'PUNTA",                                                                 // 44
    "8h MEDIA",                                                                 // 45
    "REVISAR\nALARMAS",                                                         // 46
    "CALENTAMIENTO",                                                            // 47
    "TODOS SENSORES\nLISTOS",                                                   // 48
    "ALARMAS\nACTIVAS",                                                         // 49
    "ALARMAS\nINACTIVAS",                                                       // 50
    "RANGO %LIE",                                                               // 51
    "RANGO ALTO%",                                                              // 52
    "MODO DISCRETO",                                                            // 53
    "MONITOREO",                                                                // 54
    "SIN SENSORES",                                                             // 55
    "SIN\nSENSORES!",                                                           // 56
    "Monitoreo inicia",                                                         // 57
    "en x segundos",                                                            // 58
    "-Sensor",                                                                  // 59
    "Pulse Cero para\nAutoCal-Aire",                                            // 60
    "CONCENTRACI" Oacute "N\nDE GAS\nMUY ALTA",                                 // 61
    "BOMBA ON",                                                                 // 62
    "BOMBA OFF",                                                                // 63
    "BOMBA\nAVERIADA",                                                          // 64
    "BOMBA\nNO SOPORTADA",                                                      // 65
    "Bateria: ",                                                                // 66
    "Min",                                                                      // 67
    "Max",                                                                      // 68
    "Lectura",                                                                  // 69
    "Pico",                                                                     // 70
    "BOMBA",                                                                    // 71
    "Bomba",                                                                    // 72
    "Sin bomba",                                                                // 73
    "Estado:",                                                                  // 74
    "Bomba lista",                                                              // 75
    "Bomba en marcha",                                                          // 76
    "Error de flujo",                                                           // 77
    "Fallo de bomba",                                                           // 78
    "Fallo!",                                                                   // 79
    "versi" oacute "n err" oacute "nea",                                        // 80
    "Bateria baja",                                                             // 81
    "Bateria vacia",                                                            // 82
    "Abra la tapa !",                                                           // 83
    "Conexi" oacute "n\nperdida!",                                              // 84
    "Conexi" oacute "n\ndefectuosa",                                            // 85
    "Retire la bomba!",                                                         // 86
    "APAGADO",                                                                  // 87
    "automatico",                                                               // 88
    "O F F",                                                                    // 89
    "RETIRE LA\nBATERIA!",                                                      // 90
    "BOT" Oacute "N!",                                                          // 91
    "Error",                                                                    // 92
    "!PELIGRO!",                                                                // 93
    "Puesta a cero",                                                            // 94
    "Calibraci" oacute "n",                                                     // 95
    "Guardando",                                                                // 96
    "no completado",                                                            // 97
    "Lectura muy alta",                                                         // 98
    "Lectura muy baja",                                                         // 99
    "Se" ntilde "al no\ndetectable",                                            // 100
    "Se" ntilde "al inestable",                                                 // 101
    "Error de memoria",                                                         // 102
    "Informe AutoCal",                                                          // 103
    "Cancelado",                                                                // 104
    "Cero",                                                                     // 105
    "Calibrar",                                                                 // 106
    "Informaci" oacute "n",                                                     // 107
    "CH4(CC)-Tensi" oacute "n alim.",                                           // 108
    "Elegir ubicaci" oacute "n",                                                // 109
    "Editar ubicaci" oacute "n",                                                // 110
    "Elegir usuario",                                                           // 111
    "Editar usuario",                                                           // 112
    "<sin entrada>",                                                            // 113
    "Se" ntilde "al  :",                                                        // 114
    "estable",                                                                  // 115
    "inestable",                                                                // 116
    "Lectura:",                                                                 // 117
    "GasCero:",                                                                 // 118
    "GasCal :",                                                                 // 119
    "! ERROR !",                                                                // 120
    "C" oacute "digo ",                                                         // 121
    "Menu opciones",                                                            // 122
    "Anti-Lazy-Bat.",                                                           // 123
    "Dias Anti-Lazy",                                                           // 124
    "Anti-Lazy-Bat.\nactivando",                                                // 125
    "Anti-Lazy-Bat.\nen marcha",                                                // 126
    "Menu despertador",                                                         // 127
    "Despertador",                                                              // 128
    "despertar",                                                                // 129
    "diario",                                                                   // 130
    "Hora",                                                                     // 131
    "Opciones sistema",                                                         // 132
    "24h",                                                                      // 133
    "AM/PM",                                                                    // 134
    "Zoom pantalla",                                                            // 135
    "ERROR MEMORIA",                                                            // 136
    "EQUIPO",                                                                   // 137
    "RELOJ",                                                                    // 138
    "BATERIA",                                                                  // 139
    "CRC",                                                                      // 140
    "Gas",                                                                      // 141
    "Unidad gas",                                                               // 142
    "Unidad y gas",                                                             // 143
    "Rango y gas",                                                              // 144
    "%LIE",                                                                     // 145
    "Vol%",                                                                     // 146
    "Contraste",                                                                // 147
    "LIE",                                                                      // 148
    "4.4Vol%",                                                                  // 149
    "5.0Vol%",                                                                  // 150
    "C" oacute "digo seguridad",                                                // 151
    "C" Oacute "DIGO ERR" Oacute "NEO!",                                        // 152
    "SALIR",                                                                    // 153
    "GUARDAR NUEVO\nAJUSTE?",                                                   // 154
    "Menu principal",                                                           // 155
    "Ubicaci" oacute "n",                                                       // 156
    "Usuario",                                                                  // 157
    "Registrador",                                                              // 158
    "Se" ntilde "al de vida",                                                   // 159
    " seg. intervalo",                                                          // 160
    "Servicio",                                                                 // 161
    "AutoCal",                                                                  // 162
    "Opciones",                                                                 // 163
    "-MENU",                                                                    // 164
    "-CERO",                                                                    // 165
    "-SPAN",                                                                    // 166
    "Menu servicio",                                                            // 167
    "Sistema",                                                                  // 168
    "Sensores",                                                                 // 169
    "Menu superservicio",                                                       // 170
    "Menu sensores",                                                            // 171
    "SN:",                                                                      // 172
    "NR:",                                                                      // 173
    "TR:",                                                                      // 174
    "OT:",                                                                      // 175
    " dia",                                                                     // 176
    " dias",                                                                    // 177
    "Ningun sensor\nactivo para\n",                                             // 178
    "",                                                                         // 179
    "Menu registrador",                                                         // 180
    "Lleno",                                                                    // 181
    "Modo",                                                                     // 182
    "Intervalo",                                                                // 183
    "Pico",                                                                     // 184
    "Instantaneo",                                                              // 185
    "Promedio",                                                                 // 186
    "Borrar datos?",                                                            // 187
    "Registrador\ninactivo",                                                    // 188
    "-FechasCal",                                                               // 189
    "Menu hora",                                                                // 190
    "Inspecci" oacute "n",                                                      // 191
    "Menu opciones sistema",                                                    // 192
    "Prueba de gas",                                                            // 193
    "Calibraci" oacute "n",                                                     // 194
    "Calibraci" oacute "n",                                                     // 195
    "Inspecci" oacute "n (6m/12m)",                                             // 196
    "DD.MMM.AAAA",                                                              // 197
    "MMM/DD/AAAA",                                                              // 198
    "hh:mm:ss",                                                                 // 199
    "hh:mm",                                                                    // 200
    "Pr" oacute "xima fecha:",                                                  // 201
    "Menu sistema",                                                             // 202
    "Elegir sensor",                                                            // 203
    "EEPROM",                                                                   // 204
    "Tensi" oacute "n de referencia",                                           // 205
    "Numero de serie ",                                                         // 206
    "Menu info sistema",                                                        // 207
    "Equipo",                                                                   // 208
    "Versi" oacute "n",                                                         // 209
    "Serie",                                                                    // 210
    "Idioma",                                                                   // 211
    "Aleman",                                                                   // 212
    "Ingl" eacute "s (UK)",                                                     // 213
    "Ingl" eacute "s (US)",                                                     // 214
    "Franc" eacute "s",                                                         // 215
    "Finland" eacute "s",                                                       // 216
    "Polaco",                                                                   // 217
    "Espa" ntilde "ol",                                                         // 218
    "Ruso",                                                                     // 219
    "Vibrador",                                                                 // 220
    "Bateria",                                                                  // 221
    "NiMH",                                                                     // 222
    "Alcalina",                                                                 // 223
    "Variante HW",                                                              // 224
    "AL-Enclavada",                                                             // 225
    "Auto guardar",                                                             // 226
    "Acceso",                                                                   // 227
    "Estandar",                                                                 // 228
    "Restringido",                                                              // 229
    "Intervalos",                                                               // 230
    "Menu AutoCal",                                                             // 231
    "Menu Super-AutoCal",                                                       // 232
    "AutoCal con",                                                              // 233
    "CERO: aire limpio",                                                        // 234
    "CAL: gas de prueba",                                                       // 235
    "AIRE:",                                                                    // 236
    "GAS:",                                                                     // 237
    " aire limpio",                                                             // 238
    " gas de prueba",                                                           // 239
    "Tapa de calibraci" oacute "n\nno encontrada!",                             // 240
    "Asegure que se\naplica el gas!",                                           // 241
    "Continuar?",                                                               // 242
    "AutoCal-Aire",                                                             // 243
    "AutoCal-Gas",                                                              // 244
    "inicia en",                                                                // 245
    " seg.",                                                                    // 246
    "segundos",                                                                 // 247
    "BATERIA BAJA!",                                                            // 248
    "Funci" oacute "n de alarma\nreducida!\nEl equipo puede\napagarse pronto!", // 249
    "MODO AHORRO\nDE ENERGIA",                                                  // 250
    "El equipo se apaga\ndentro de",                                            // 251
    "a mas tardar!",                                                            // 252
    " MINUTO",                                                                  // 253
    " MINUTOS",                                                                 // 254
    "Tiempo de carga",                                                          // 255
    "Carga lenta",                                                              // 256
    "Retire el cargador!",                                                      // 257
    "Alcalinas\nno\nrecargables!",                                              // 258
    "Aire limpio?",                                                             // 259
    "CALT",                                                                     // 260
    "CALT",                                                                     // 261
    "Calentamiento",                                                            // 262
    "PUNTA",                                                                    // 263
    "MEDIA",                                                                    // 264
    "DS\nconexi" oacute "n\nperdida",                                           // 265
    "Estaci" oacute "n base",                                                   // 266
    "Informaci" oacute "n DS",                                                  // 267
    "Versi" oacute "n DS:  ",                                                   // 268
    "ACTUALIZAR",                                                               // 269
    "actualizar a\nversi" oacute "n ",                                          // 270
    "?",                                                                        // 271
    "Prueba de gas",                                                            // 272
    "Prueba de gas\ninicia en",                                                 // 273
    "Calibraci" oacute "n\ninicia en",                                          // 274
    "Preparando",                                                               // 275
    "Informe prueba gas",                                                       // 276
    "Preparando\nAutoCal-Aire",                                                 // 277
    "Preparando\nAutoCal-Gas",                                                  // 278
    "Sin informe\ndisponible",                                                  // 279
    "Espere por favor",                                                         // 280
    "Informe cero (Aire)",                                                      // 281
    "Informe cal (Gas)",                                                        // 282
    "Bocina",                                                                   // 283
    "LED",                                                                      // 284
    "Lunes",                                                                    // 285
    "Martes",                                                                   // 286
    "Mi" eacute "rcoles",                                                       // 287
    "Jueves",                                                                   // 288
    "Viernes",                                                                  // 289
    "Sabado",                                                                   // 290
    "Domingo",                                                                  // 291
};
