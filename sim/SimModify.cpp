/*
 * Fills the firmware's working copies with fixed dates, intervals, language settings and sensor
 * lifetimes, taken from the current seconds count and `sim_options`. `SimModifyInternalData` sets
 * the internal data. `SimModifySensorData` runs once per logical sensor. It sets calibration dates
 * on every call and lifetime counters only when `first_power_on` is true.
 */
#include "SimModify.h"

#include "SimCore.h"
#include "SimHost.h"
#include "SimOptions.h"
#include "cnv.h"
#include "eep.h"
#include "hardware.h"
#include "main.h"
#include "sensor.h"

namespace {

const uint32_t kDay = 86400;

} // namespace

void SimSetLanguage(unsigned char language, unsigned char variant) {
    // Languages 0 and 2 are kept as given and always use LEL standard 0. Any other value becomes
    // 1, with the variant clamped to 0 or 1; variant 5 gives 1.
    if (language == 0 || language == 2) {
        sprache = language;
        device.lel_standard = 0;
    } else {
        sprache = 1;
        device.lel_standard = variant > 1 ? 1 : variant;
    }
}

void SimModifyInternalData() {
    if (sim_switches.do_not_modify_internal_data)
        return;
    const uint32_t now = GetSeconds();
    SimSetLanguage(sim_core.language_group, sim_core.language_variant);

    i2c_int[INT_OPTIONS] |= 0x40;
    // The last bump test is dated six days back, against a seven-day interval.
    IntSet32(INT_LAST_BUMP, now - 6 * kDay);
    IntSet16(INT_BUMP_RESULT, 0);
    IntSet16(INT_BUMP_INTERVAL, 7);
    IntSet16(INT_CAL_INTERVAL, 28);
    IntSet32(INT_NEXT_INSPECTION, now + 360 * kDay);
    IntSet32(INT_OPERATING_TIME, now);
    i2c_int[INT_VARIANT] = 2;
    IntSet32(INT_SERIAL, 7104509);
    i2c_int[INT_SENSOR_ENABLE] = 30;
    i2c_int[INT_DEVICE_OPTIONS] |= 0x80;

    const uint8_t mask = sim_options.disable_mask;
    if (mask) {
        i2c_int[INT_SENSOR_BITS] |= mask;
        // Masked bits are cleared from 30 (0x1E). With mask 0x04 the byte becomes 0x1A.
        i2c_int[INT_SENSOR_ENABLE] = (uint8_t)(~mask & 30);
    }
    if (sim_options.anti_lazy_days_set) {
        i2c_int[INT_DEVICE_OPTIONS] |= 0x01;
        i2c_int[INT_ANTI_LAZY] = sim_options.anti_lazy_days_mask;
    }
}

void SimModifySensorData(unsigned char sensor, bool first_power_on) {
    if (sensor >= NSENSORS || sim_switches.do_not_modify_internal_data)
        return;
    // Days since 1970, truncated to 16 bits. All dates below are counted in these days.
    const uint16_t today = (uint16_t)(GetSeconds() / kDay);
    sensor_t* se = GetSensor(sensor);
    const uint8_t phys = Logical2Physical(sensor);
    SEN_LT_STRUCT* lt = &phys_lt[phys];
    ram_mk_t* mk = &phys_mk[phys];
    // Only sensors 2 and 3 read a lifetime option. Every other sensor gets scenario 0, meaning the
    // defaults.
    const int scenario = sensor == 2   ? sim_options.ec2_lifetime
                         : sensor == 3 ? sim_options.ec3_lifetime
                                       : 0;

    // Every start finds the same calibration dates and a short warm-up,
    // whatever the date and however often the instrument was switched on.
    uint16_t span_age = 7;
    // For sensor 2, scenario 3 changes only the span date. Its counters fall to the default case
    // below.
    if (sensor == 2 && (scenario == 1 || scenario == 3))
        span_age = 370;
    else if (sensor == 3 && scenario == 1)
        span_age = 91;
    se->zero_day = (uint16_t)(today - 7);
    se->span_day = (uint16_t)(today - span_age);
    se->cal_fail_bits = 0;
    se->cal_tagged = 0;
    mk->svz = 1;

    // The lifetime counters go in once: later starts find what the sensors
    // counted meanwhile, as the hardware keeps it.
    if (!first_power_on)
        return;
    // In scenario 1 for sensor 2, the counter is placed 2160 past the `max` already loaded from
    // the sensor's parameters, since `max` is not set there. The default cases set `max`
    // themselves.
    if (sensor == 2) {
        switch (scenario) {
        case 1:
            lt->ctr = (uint16_t)(lt->max + 2160);
            lt->stat = 1;
            break;
        case 2:
            lt->ctr = 64100;
            lt->stat = 2;
            break;
        default: // 3 and none
            lt->ctr = 18144;
            lt->stat = 1;
            lt->max = 27984;
            break;
        }
    } else if (sensor == 3) {
        switch (scenario) {
        case 1:
            lt->ctr = 19008;
            lt->stat = 1;
            break;
        case 2:
            lt->ctr = 24000;
            lt->stat = 2;
            break;
        default:
            lt->ctr = 3000;
            lt->stat = 1;
            lt->max = 18984;
            mk->mknr = 42704;
            break;
        }
    }
}
