/*
 * Maps instrument gas and unit codes to names in a German and an English variant, and back again.
 * Gases sit in a sparse table in ascending code order that is searched linearly. Units sit in a
 * table indexed directly by code. Lookups by name trim the input and compare it against every name
 * of every entry. The first match wins, so where several codes share a name the lowest code is
 * returned. Lookups by code return "" for codes that are not in the tables.
 */
#include "GasNames.h"

#include "StringUtil.h"

#include <iterator>
#include <string>

namespace orn {

namespace {

struct GasName {
    // The gas code the instrument uses; codes missing from the table have no name.
    int code;
    // The short name, index 0 German and index 1 English.
    const char* shortName[2];
    // The long name, indexed like shortName.
    const char* longName[2];
};

// Every named gas code, ascending; codes not listed are unnamed.
const GasName kGasNames[] = {
    {1, {"Act", "Act"}, {"Aceton", "Acetone"}},
    {3, {"Acl", "Acl"}, {"C2H2", "C2H2"}},
    {6, {"NH3", "NH3"}, {"NH3", "NH3"}},
    {9, {"Bzn", "Gsl"}, {"Benzin", "Gasolin"}},
    {11, {"Bzl", "Bze"}, {"Benzol", "Benzene"}},
    {12, {"Gem", "Mix"}, {"Gemisch", "Cmb.Mix"}},
    {15, {"But", "But"}, {"C4H10", "C4H10"}},
    {17, {"Bol", "Bol"}, {"nButnol", "nButnol"}},
    {18, {"MEK", "MEK"}, {"MEK", "MEK"}},
    {19, {"Bac", "Bac"}, {"C6H12O2", "C6H12O2"}},
    {22, {"Byn", "Byn"}, {"iButyln", "iButyln"}},
    {23, {"CL2", "CL2"}, {"CL2", "CL2"}},
    {24, {"R40", "R40"}, {"CH3Cl", "CH3Cl"}},
    {25, {"HCL", "HCL"}, {"HCL", "HCL"}},
    {26, {"HCN", "HCN"}, {"HCN", "HCN"}},
    {27, {"cHx", "cHx"}, {"c-Hexan", "cHexane"}},
    {36, {"Dme", "Dme"}, {"C2H6O", "C2H6O"}},
    {38, {"Egs", "Ngs"}, {"Erdgas", "Natgas"}},
    {39, {"Etn", "Etn"}, {"C2H6", "C2H6"}},
    {40, {"Eol", "Eol"}, {"C2H6O", "C2H6O"}},
    {41, {"Eac", "Eac"}, {"EtActat", "EtActat"}},
    {43, {"Eyn", "Eyn"}, {"C2H4", "C2H4"}},
    {44, {"Eto", "Eto"}, {"C2H4O", "C2H4O"}},
    {50, {"Hpn", "Hpn"}, {"Heptan", "Heptane"}},
    {51, {"nHx", "nHx"}, {"n-Hexan", "nHexane"}},
    {55, {"CO2", "CO2"}, {"CO2", "CO2"}},
    {56, {"CO", "CO"}, {"CO", "CO"}},
    {59, {"CH4", "CH4"}, {"CH4", "CH4"}},
    {60, {"Mol", "Mol"}, {"CH4O", "CH4O"}},
    {61, {"Mac", "Mac"}, {"C3H6O2", "C3H6O2"}},
    {66, {"MBK", "MBK"}, {"MIBK", "MIBK"}},
    {72, {"Non", "Non"}, {"n-Nonan", "nNonane"}},
    {74, {"Okn", "Ocn"}, {"Oktan", "Octane"}},
    {76, {"Ptn", "Ptn"}, {"C5H12", "C5H12"}},
    {81, {"Pro", "Pro"}, {"C3H8", "C3H8"}},
    {82, {"Pol", "Pol"}, {"C3H8O", "C3H8O"}},
    {87, {"Pen", "Pen"}, {"Propen", "Propyln"}},
    {89, {"O2", "O2"}, {"O2", "O2"}},
    {90, {"SO2", "SO2"}, {"SO2", "SO2"}},
    {92, {"H2S", "H2S"}, {"H2S", "H2S"}},
    {93, {"Sgs", "Tgs"}, {"Stdtgas", "Towngas"}},
    {94, {"NO2", "NO2"}, {"NO2", "NO2"}},
    {95, {"NO", "NO"}, {"NO", "NO"}},
    {96, {"Sty", "Sty"}, {"Styrol", "Styrene"}},
    {98, {"Tol", "Tol"}, {"Toluol", "Toluene"}},
    {100, {"TCE", "TCE"}, {"TrClEyn", "TrClEyn"}},
    {103, {"VC", "VC"}, {"VyChlrd", "VyChlrd"}},
    {104, {"H2", "H2"}, {"H2", "H2"}},
    {106, {"Xol", "Xol"}, {"Xylol", "Xylene"}},
    {107, {"O3", "O3"}, {"Ozon", "Ozone"}},
    {108, {"Pgn", "Pgn"}, {"COCL2", "COCL2"}},
    {109, {"PH3", "PH3"}, {"PH3", "PH3"}},
    {110, {"Sil", "Sil"}, {"SiH4", "SiH4"}},
    {112, {"CLO", "CLO"}, {"CLO2", "CLO2"}},
    {115, {"Dee", "Dee"}, {"Deether", "Deether"}},
    {118, {"F2", "F2"}, {"F2", "F2"}},
    {119, {"HF", "HF"}, {"HF", "HF"}},
    {125, {"THT", "THT"}, {"THT", "THT"}},
    {126, {"TAL", "TAL"}, {"TxAlert", "TxAlert"}},
    {136, {"MBr", "MBr"}, {"MeBromd", "MeBromd"}},
    {141, {"Ker", "JFl"}, {"Kerosin", "Jetfuel"}},
    {146, {"Dsl", "Dsl"}, {"Diesel", "Diesel"}},
    {148, {"Br2", "Br2"}, {"Bromgas", "Bromine"}},
    {149, {"VOC", "VOC"}, {"VOC", "VOC"}},
    {150, {"PID", "PID"}, {"PID", "PID"}},
    {152, {"ETF", "ETF"}, {"ETF", "ETF"}},
    {253, {"Tmp", "Tmp"}, {"Temp", "Temp"}},
};

struct UnitName {
    // Unlike GasName, the long names come first here; both arrays are indexed 0 German, 1 English.
    const char* longName[2];
    const char* shortName[2];
};

// Indexed by unit code; code 0 is blank. Several codes repeat a name on
// purpose (different scalings shown with the same unit).
const UnitName kUnitNames[] = {
    {{"", ""}, {"", ""}},
    {{"ppm", "ppm"}, {"ppm", "ppm"}},
    {{"Vol%", "Vol%"}, {"Vol", "Vol"}},
    {{"%UEG", "%LEL"}, {"UEG", "LEL"}},
    {{"ppb", "ppb"}, {"ppb", "ppb"}},
    {{"ug/l", "ug/l"}, {"ug", "ug"}},
    {{"mg/m3", "mg/m3"}, {"mg", "mg"}},
    {{"%", "%"}, {"%", "%"}},
    {{"%%", "%%"}, {"%%", "%%"}},
    {{"m/s", "m/s"}, {"m/s", "m/s"}},
    {{"`C", "`C"}, {"`C", "`C"}},
    {{"mV", "mV"}, {"mV", "mV"}},
    {{"V", "V"}, {"V", "V"}},
    {{"mA", "mA"}, {"mA", "mA"}},
    {{"A", "A"}, {"A", "A"}},
    {{"Ohm", "Ohm"}, {"Ohm", "Ohm"}},
    {{"Digit", "digit"}, {"Dig", "dig"}},
    {{"ppm", "ppm"}, {"ppm", "ppm"}},
    {{"Vol", "Vol"}, {"Vol", "Vol"}},
    {{"ppm", "ppm"}, {"ppm", "ppm"}},
    {{"Vol", "Vol"}, {"Vol", "Vol"}},
    {{"Digit", "counts"}, {"Dig", "cnt"}},
};

// The number of unit codes, counting the blank code 0; valid indexes are 0 to kUnitCount - 1.
const int kUnitCount = static_cast<int>(std::size(kUnitNames));

int variantIndex(int variant) {
    // Any non-zero variant selects English, so 2 or -1 behave like 1.
    return variant == 0 ? 0 : 1;
}

const GasName* findGas(int code) {
    for (const GasName& gas : kGasNames) {
        if (gas.code == code) {
            return &gas;
        }
    }
    return nullptr;
}

// Checks the name against both variants of both arrays through iequals; for example "gasolin"
// matches code 9 through its English short name "Gsl"'s sibling long name "Gasolin".
bool matchesAny(const std::string& name, const char* const (&a)[2], const char* const (&b)[2]) {
    for (int v = 0; v < 2; ++v) {
        if (iequals(name, a[v]) || iequals(name, b[v])) {
            return true;
        }
    }
    return false;
}

// Blanks around a typed name do not count; a blank name never matches.
bool cleanName(const char* name, std::string& out) {
    if (name == nullptr) {
        return false;
    }
    // trim() removes the blanks around the name; a name that is blank after that is rejected by
    // returning false.
    out = trim(name);
    return !out.empty();
}

} // namespace

int gasTypeFromCString(const char* name) {
    std::string wanted;
    if (!cleanName(name, wanted)) {
        return -1;
    }
    for (const GasName& gas : kGasNames) {
        // Ascending order decides shared names: "C2H6O" is the long name of both 36 and 40, and 36
        // is returned.
        if (matchesAny(wanted, gas.shortName, gas.longName)) {
            return gas.code;
        }
    }
    return -1;
}

int gasUnitFromCString(const char* name) {
    std::string wanted;
    if (!cleanName(name, wanted)) {
        return -1;
    }
    // Code 0 is skipped so its blank names are never matched; "ppm" names codes 1, 17 and 19, and
    // the loop returns 1.
    for (int code = 1; code < kUnitCount; ++code) {
        if (matchesAny(wanted, kUnitNames[code].longName, kUnitNames[code].shortName)) {
            return code;
        }
    }
    return -1;
}

const char* gasLongName(int code, int variant) {
    const GasName* gas = findGas(code);
    // Unknown codes give "" instead of null, so callers can print the result directly.
    return gas != nullptr ? gas->longName[variantIndex(variant)] : "";
}

const char* gasShortName(int code, int variant) {
    const GasName* gas = findGas(code);
    return gas != nullptr ? gas->shortName[variantIndex(variant)] : "";
}

const char* gasUnitName(int code, int variant) {
    // The bounds check keeps the direct table index inside the 22 entries.
    if (code < 0 || code >= kUnitCount) {
        return "";
    }
    return kUnitNames[code].longName[variantIndex(variant)];
}

const char* gasUnitShortName(int code, int variant) {
    if (code < 0 || code >= kUnitCount) {
        return "";
    }
    return kUnitNames[code].shortName[variantIndex(variant)];
}

const char* gasTypeToCString(int code) {
    // Variant 1 selects the English long name.
    return gasLongName(code, 1);
}

const char* gasUnitToCString(int code) {
    return gasUnitName(code, 1);
}

} // namespace orn
