#include "SimValues.h"

#include "SimCore.h"
#include "SimClock.h"
#include "SimI2C.h"
#include "SimPanel.h"
#include "SimPower.h"
#include "adc.h"
#include "alm.h"
#include "backlight.h"
#include "cnv.h"
#include "ds.h"
#include "dsp.h"
#include "eep.h"
#include "hardware.h"
#include "horn.h"
#include "ioavr.h"
#include "keyboard.h"
#include "main.h"
#include "mon.h"
#include "mon_alarm.h"
#include "msr.h"
#include "rv4.h"
#include "screen.h"
#include "sensor.h"
#include "sensor_pl.h"
#include "slow_timer.h"
#include "srv.h"

#include <map>

namespace {

struct Registry {
    std::vector<std::string> order;
    std::map<std::string, SimValueGetter> getters;
};

Registry& registry() {
    static Registry r;
    return r;
}

} // namespace

void sim_value_register(const std::string& name, SimValueGetter getter) {
    Registry& r = registry();
    if (!r.getters.count(name))
        r.order.push_back(name);
    r.getters[name] = std::move(getter);
}

bool sim_value_get(const std::string& name, int64_t* value) {
    Registry& r = registry();
    auto it = r.getters.find(name);
    if (it == r.getters.end())
        return false;
    *value = it->second();
    return true;
}

std::vector<std::string> sim_value_names() {
    return registry().order;
}

void sim_values_register_core() {
    auto reg = sim_value_register;
    reg("power.on", [] { return sim_power.on ? 1 : 0; });
    reg("power.cycles", [] { return sim_power.cycles; });
    reg("device.state", [] { return device.state; });
    reg("device.flags", [] { return device.flags; });
    reg("device.errors", [] { return device.errors; });
    reg("device.run_flags", [] { return device.run_flags; });
    reg("device.operating_minutes", [] { return device.operating_minutes; });
    reg("device.sen_operating_minutes", [] { return device.sen_operating_minutes; });
    reg("device.lel_standard", [] { return device.lel_standard; });
    reg("timer_ticks", [] { return timer_ticks; });
    reg("sec", [] { return sec; });
    reg("sec8", [] { return sec8; });
    reg("opsec", [] { return opsec; });
    reg("ms100", [] { return ms100; });
    reg("blk2Hz", [] { return blk2Hz; });
    reg("key", [] { return key; });
    reg("kbd.raw", [] { return kbd.raw; });
    reg("kbd.pressed", [] { return kbd.pressed; });
    reg("kbd.released", [] { return kbd.released; });
    reg("kbd.time", [] { return kbd.time; });
    reg("horn_sound", [] { return horn_sound; });
    reg("bl_color", [] { return bl_color; });
    reg("peak_hold", [] { return peak_hold; });
    for (int i = 0; i < NSENSORS; i++) {
        std::string idx = "[" + std::to_string(i) + "]";
        reg("sensors" + idx + ".state", [i] { return sensors[i].state; });
        reg("gas.readout" + idx, [i] { return gas.readout[i]; });
        reg("gas.status" + idx, [i] { return gas.status[i]; });
    }

    // Key input pins as the firmware reads them (1 = pressed).
    reg("pin.key_left", [] { return (PINE.value & 0x01) ? 0 : 1; });
    reg("pin.key_middle", [] { return (PINE.value & 0x02) ? 0 : 1; });
    reg("pin.key_right", [] { return (PIND.value & 0x20) ? 0 : 1; });
    reg("pin.charger", [] { return (PINC.value & 0x08) ? 0 : 1; });

    reg("sim.key_left", [] { return sim_panel.key[0]; });
    reg("sim.key_middle", [] { return sim_panel.key[1]; });
    reg("sim.key_right", [] { return sim_panel.key[2]; });
    reg("sim.charger", [] { return sim_panel.charger; });
    reg("sim.led1", [] { return sim_panel.led[0]; });
    reg("sim.led2", [] { return sim_panel.led[1]; });
    reg("sim.lamp1", [] { return sim_panel.lamp; });
    reg("sim.lamp2", [] { return sim_panel.lamp; });
    reg("sim.horn", [] { return sim_panel.horn; });
    reg("sim.bl_color", [] { return sim_panel.bl_color; });
    reg("sim.running", [] { return sim_core.running; });
    reg("sim.interrupts", [] { return (int64_t)sim_core.interrupts_run; });
    reg("sim.time_ms", [] { return sim_timestamp() / 1000; });

    // Time base flags and the slow timers as the main loop counts them.
    reg("ticks", [] { return ticks; });
    reg("flag1Hz", [] { return flag1Hz; });
    reg("flag2Hz", [] { return flag2Hz; });
    reg("sensor_timing", [] { return sensor_timing; });
    reg("slow_timer_1Hz", [] { return slow_timer_1Hz; });
    reg("slow_timer_4Hz", [] { return slow_timer_4Hz; });
    for (int i = 0; i < SLOWTIMER_COUNT; i++)
        reg("slow_timers[" + std::to_string(i) + "]", [i] { return slow_timers[i]; });

    // Key state; key_last is the last non-zero GetKey result (the release event
    // once a press has ended), key_last_held the last code reported while held.
    reg("kbd.stop", [] { return kbd.stop; });
    reg("kbd.hold", [] { return kbd.hold; });
    reg("key_last", [] { return key_last_event; });
    reg("key_last_held", [] { return key_last_held; });

    // Every register under its own name, without running its callbacks.
    for (int i = 0; i < sim_sfr_count; i++) {
        const SimSfrEntry& e = sim_sfr_table[i];
        if (e.reg8)
            reg(e.name, [r = e.reg8] { return r->value; });
        else
            reg(e.name, [r = e.reg16] { return r->value; });
    }

    // Two-wire devices: the clock's lead over the simulation clock in seconds, its
    // lost-time flag, and how many devices sit on the bus.
    reg("rtc.offset", [] { return sim_rtc ? (int64_t)sim_rtc->offset() : 0; });
    reg("rtc.invalid", [] { return sim_rtc ? sim_rtc->invalidFlag() : 0; });
    reg("i2c.slaves", [] { return (int64_t)sim_i2c_bus.slaves().size(); });

    // Measurement: battery record, board temperatures (0.1 degrees Celsius),
    // periphery code and the virtual channel block sums (bit 15 removed).
    reg("bat.u_meas", [] { return bat.u_meas; });
    reg("bat.u_comp", [] { return bat.u_comp; });
    reg("bat.capacity", [] { return bat.capacity; });
    reg("bat.bars", [] { return bat.bars; });
    reg("bat.low_state", [] { return bat.low_state; });
    reg("bat.empty_minutes", [] { return bat.empty_minutes; });
    reg("bat.status", [] { return BattStatus(); });
    reg("bat.switch_off", [] { return (device.run_flags & RUN_SWITCH_OFF) ? 1 : 0; });
    reg("tmp.t[0]", [] { return tmp.t[0]; });
    reg("tmp.t[1]", [] { return tmp.t[1]; });
    reg("periphery[0]", [] { return periphery[0]; });
    reg("periphery[1]", [] { return periphery[1]; });
    reg("adc.autorun", [] { return adc_setup.autorun; });
    for (int ch = 0; ch < NVCHANNELS; ch++)
        reg("adc.sum[" + std::to_string(ch) + "]", [ch] { return GetVChannelSum((u8)ch); });

    // Display driver state as the firmware keeps it (dsp.* is the controller's),
    // and the display language index.
    reg("lcd.font", [] { return dsp.font; });
    reg("lcd.direction", [] { return dsp.direction; });
    reg("lcd.inverse", [] { return dsp.inverse; });
    reg("lcd.print_left", [] { return print_left; });
    reg("sprache", [] { return sprache; });

    // The clock chip's time as the firmware counts it (seconds since 1980),
    // taken from the model without a bus transfer.
    reg("clk.seconds", [] {
        if (!sim_rtc)
            return (int64_t)0;
        time_t t = (time_t)((double)sim_timestamp() / 1e6 + sim_rtc->offset());
        struct tm lt;
        if (!localtime_r(&t, &lt))
            return (int64_t)0;
        return (int64_t)timegm(&lt) - 315532800; // 1980-01-01
    });

    // Sensor chain per sensor: filtered sum, norm, peak, minimum and maximum,
    // exposure values and warm-up seconds left (readout and status above).
    for (int i = 0; i < NSENSORS; i++) {
        std::string idx = "[" + std::to_string(i) + "]";
        reg("sensors" + idx + ".flags", [i] { return sensors[i].flags; });
        reg("gas.digits" + idx, [i] { return gas.digits[i]; });
        reg("gas.norm" + idx, [i] { return gas.norm[i]; });
        reg("gas.peak" + idx, [i] { return gas.peak[i]; });
        reg("gas.min" + idx, [i] { return gas.min[i]; });
        reg("gas.max" + idx, [i] { return gas.max[i]; });
        reg("gas.stel" + idx, [i] { return gas.stel[i]; });
        reg("gas.twa" + idx, [i] { return gas.twa[i]; });
        // The exposure summed for the TWA, in reading-seconds.
        reg("twasum" + idx, [i] { return twasum[i]; });
        reg("gas.warmup" + idx, [i] { return gas.warmup[i]; });
    }

    // Catalytic bead control: mode (1 full power, 2 power saving, 4 suspended),
    // a mode change settling, and the bridge setting of power saving.
    reg("pl.mode", [] { return pl.mode; });
    reg("pl.switching", [] { return pl.switching; });
    reg("pl.target_mv", [] { return pl.target_mv; });
    reg("pl_extra.zero_pwm1", [] { return pl_extra.zero_pwm1; });

    // The alarm set in use per sensor, in reading units (decimal exponent pot):
    // thresholds of levels 1 to 3, STEL and TWA.
    for (int i = 0; i < NSENSORS; i++) {
        std::string g = "i2c_gas[" + std::to_string(i) + "]";
        reg(g + ".pot", [i] { return i2c_gas[i].pot; });
        reg(g + ".a0", [i] { return i2c_gas[i].a0; });
        reg(g + ".a1", [i] { return i2c_gas[i].a1; });
        reg(g + ".a2", [i] { return i2c_gas[i].a2; });
        reg(g + ".stel", [i] { return i2c_gas[i].stel; });
        reg(g + ".twa", [i] { return i2c_gas[i].twa; });
    }

    // Single bits of each status word under the status-flag window's names,
    // e.g. gas.status[4].plsusp.
    static const char* const status_bits[] = {"al1",  "al2", "al3",    "stel", "twa",
                                              "mbb",  "mbe", "plsusp", "adl",  "adh",
                                              "temp", "pwr", "wup",    "o2low"};
    for (int i = 0; i < NSENSORS; i++)
        for (int b = 0; b < 14; b++)
            reg("gas.status[" + std::to_string(i) + "]." + status_bits[b],
                [i, b] { return (gas.status[i] >> b) & 1; });

    // The gas monitor: alarm type, view, message state and the layout.
    reg("mon.alarm_type", [] { return mon.alarm_type; });
    reg("mon.mode", [] { return mon.mode; });
    reg("mon.zoom_sensor", [] { return mon.zoom_sensor; });
    reg("mon.detail", [] { return mon.detail; });
    reg("mon.blink", [] { return mon.blink; });
    reg("mon.key_set", [] { return mon.key_set; });
    reg("mon.count", [] { return mon.count; });
    reg("mon.message", [] { return mon.message; });
    reg("mon.next_message", [] { return mon.next_message; });
    reg("mon.msg_state", [] { return mon.msg_state; });
    reg("mon.notice_flags", [] { return mon.notice_flags; });
    reg("mon.notice", [] { return mon.notice; });
    reg("mon_timers", [] { return mon_timers; });
    // The background alarm evaluation: running (not while gas is applied on
    // purpose), a gas alarm present, and how often one rose.
    reg("alarm.running", [] { return MonitorAlarmsRunning() ? 1 : 0; });
    reg("alarm.gas", [] { return MonitorGasAlarm() ? 1 : 0; });
    reg("alarm.rises", [] { return MonitorAlarmRises(); });
    for (int i = 0; i < NSENSORS; i++)
        reg("mon.layout[" + std::to_string(i) + "]", [i] { return mon.layout[i]; });

    // Horn sequencer and the outputs it drives as the firmware sets them (the
    // sim.* names are what the face showed at its last refresh); the lamp,
    // the backlight's on-time and override.
    reg("horn.pending", [] { return horn.pending; });
    reg("horn.index", [] { return horn.index; });
    reg("horn.tone", [] { return horn.tone; });
    reg("horn.alarm", [] { return HornPlaysAlarmSound() ? 1 : 0; });
    reg("led.a", [] { return (PORTC.value & 0x02) ? 0 : 1; });
    reg("led.b", [] { return (PORTC.value & 0x04) ? 0 : 1; });
    reg("vibration", [] { return (DDRE.value & 0x80) && !(PORTE.value & 0x80) ? 1 : 0; });
    reg("lamp", [] { return LampIsOn() ? 1 : 0; });
    reg("backlight_timer", [] { return backlight_timer; });
    reg("bl_override.mode", [] { return bl_override.mode; });
    reg("bl_override.color", [] { return bl_override.color; });

    // Docking station link and pump link.
    reg("ds.connected", [] { return ds.connected; });
    reg("ds.state", [] { return ds.state; });
    reg("ds.phase", [] { return ds.phase; });
    reg("ds.error", [] { return ds.error; });
    reg("bumptest.status", [] { return bumptest.status; });
    reg("rv4.state", [] { return rvx.state; });
    reg("rv4.error", [] { return rvx.error; });
    reg("rv4.lamp", [] { return rvx.lamp; });
    reg("rv4.run_status", [] { return rvx.run_status; });
    reg("rv4.charge", [] { return rvx.charge; });

    // Menus and service visits: access level, stack depth, what the visit
    // changed, calibration results, and settings as stored in the device
    // memory (the alarm set of sensor k is gas table entry k).
    reg("security", [] { return security; });
    reg("screen_no", [] { return screen_no; });
    // System message pages (bit 0 power-save mode, bit 1 the last 15 minutes):
    // on display, requested, acknowledged, seconds before the next.
    reg("message.shown", [] { return MessageShown(); });
    reg("message.requested", [] { return message.requested; });
    reg("message.suppressed", [] { return message.suppressed; });
    reg("message.holdoff", [] { return message.holdoff; });
    for (int i = 0; i <= NSENSORS; i++)
        reg("srv_changes[" + std::to_string(i) + "]", [i] { return srv_changes[i]; });
    for (int i = 0; i < NSENSORS; i++) {
        std::string idx = "[" + std::to_string(i) + "]";
        reg("sensors" + idx + ".cal_phase", [i] { return sensors[i].cal_phase; });
        reg("sensors" + idx + ".cal_kind", [i] { return sensors[i].cal_kind; });
        reg("i2c_gas" + idx + ".cgas", [i] { return i2c_gas[i].cgas; });
    }
    reg("alarm_clock.mode", [] { return alarm_clock.mode; });
    reg("int.alarm_minute", [] { return IntGet16(INT_ALARM_MINUTE); });
    reg("int.alarm_daily", [] { return i2c_int[INT_ALARM_DAILY]; });
    reg("int.options", [] { return i2c_int[INT_OPTIONS]; });
    reg("int.device_options", [] { return i2c_int[INT_DEVICE_OPTIONS]; });
    auto stored16 = [](unsigned addr) -> int64_t {
        unsigned char lo = 0, hi = 0;
        if (!eep_int || eep_int->getByte(addr, &lo) != 0 || eep_int->getByte(addr + 1, &hi) != 0)
            return 0;
        return (int16_t)(lo | hi << 8);
    };
    static const char* const fields[6] = {"a0", "a1", "a2", "stel", "twa", "cgas"};
    for (int k = 0; k < NSENSORS; k++)
        for (int f = 0; f < 6; f++) {
            unsigned addr = EEP_GASTAB_ADDR(k) + 4 + 2 * f;
            reg("eep.gastab[" + std::to_string(k) + "]." + fields[f],
                [stored16, addr] { return stored16(addr); });
        }
    reg("eep.locale", [] {
        unsigned char b = 0;
        return eep_int && eep_int->getByte(INT_LOCALE, &b) == 0 ? (int64_t)b : (int64_t)-1;
    });
}
