// What a gas dial shows: the gas and unit of the sensor behind it, its value
// and a scale over the sensor's measuring range with a stretch beyond each
// end for over- and under-range tests. Free of the toolkit so it can be
// checked alone.
#pragma once

#include <string>

namespace dial {

struct Scale {
    std::string gas;  // empty: not known (instrument off, nothing fitted)
    std::string unit; // empty as well then
    double lo = 0;    // measuring range in the dial's units
    double hi = 100;
    int decimals = 0;

    // The stretch beyond each end: a tenth of the range.
    double stretch() const { return (hi - lo) / 10; }
    double min() const { return lo - stretch(); }
    double max() const { return hi + stretch(); }
    bool outside(double v) const { return v < lo || v > hi; }
    bool operator==(const Scale& o) const {
        return gas == o.gas && unit == o.unit && lo == o.lo && hi == o.hi && decimals == o.decimals;
    }
    bool operator!=(const Scale& o) const { return !(*this == o); }
};

// The scale of a sensor whose readings count in units of 10^pot, with the
// measuring range mbb..mbe in those units. A record without a range (mbe <=
// mbb) leaves `fallback` as it is.
Scale FromGasRecord(const Scale& fallback, const char* gas, const char* unit, int pot, int mbb,
                    int mbe);

// The value as the instrument would print it, at the scale's decimals; a
// negative zero prints as 0.
std::string FormatValue(const Scale& s, double v);

// The dial's label: gas (or the slot's name when no gas is known), value and
// unit on three lines.
std::string Label(const Scale& s, const char* slot, double v);

} // namespace dial
