/*
 * Builds a dial scale from a sensor record's power of ten and measuring range, then rounds and
 * prints values at that scale's decimals for the three-line dial label.
 */
#include "DialScale.h"

#include <cmath>
#include <cstdio>

namespace dial {

Scale FromGasRecord(const Scale& fallback, const char* gas, const char* unit, int pot, int mbb,
                    int mbe) {
    if (mbe <= mbb)
        return fallback;
    Scale s;
    s.gas = gas ? gas : "";
    s.unit = unit ? unit : "";
    double f = std::pow(10.0, pot);
    s.lo = mbb * f;
    s.hi = mbe * f;
    // pot -2 gives 2 decimals, pot -5 is capped at 3, and pot 0 or above gives none.
    s.decimals = pot < 0 ? (pot < -3 ? 3 : -pot) : 0;
    return s;
}

std::string FormatValue(const Scale& s, double v) {
    double step = std::pow(10.0, -s.decimals);
    double r = std::round(v / step) * step;
    if (r == 0)
        r = 0; // no "-0.0"
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", s.decimals, r);
    return buf;
}

std::string Label(const Scale& s, const char* slot, double v) {
    std::string name = s.gas.empty() ? slot : s.gas;
    return name + "\n" + FormatValue(s, v) + "\n" + s.unit;
}

} // namespace dial
