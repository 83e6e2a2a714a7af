#include "SimHost.h"

#include "AtomicFile.h"
#include "SimAccess.h"
#include "SimAdc.h"
#include "SimClock.h"
#include "SimCommandChannel.h"
#include "SimCore.h"
#include "SimEepLoader.h"
#include "SimEnvironment.h"
#include "SimFirmwareRam.h"
#include "SimFrontEnd.h"
#include "SimI2C.h"
#include "SimModify.h"
#include "SimOptions.h"
#include "SimPanel.h"
#include "SimPower.h"
#include "SimSensorPatch.h"
#include "SimSerial.h"
#include "SimSerialLog.h"
#include "SimSignals.h"
#include "SimStatusOverride.h"
#include "StringUtil.h"
#include "backlight.h"
#include "com.h"
#include "dsp.h"
#include "eep.h"
#include "ioavr.h"
#include "main.h"
#include "sensor.h"
#include "sim_hooks.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SimSwitches sim_switches;

namespace {

SimFrontEnd* front_end = nullptr;
constexpr int64_t kIdleBatchUs = 4000;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f && f != stderr)
            std::fclose(f);
    }
};
std::unique_ptr<FILE, FileCloser> log_file;

// A log goes to a file (checked as every output file is), or to a reader
// that takes it as it comes: a pipe, a socket, a terminal. Any other device
// (/dev/full, say) is refused at the start instead of losing every line.
int OpenLogTarget(const std::string& path, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return orn::openOutputStream(path, error);
    const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
    // Without blocking: a pipe without a reader is refused, not waited on.
    const int fd = stream ? ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK) : -1;
    if (stream && fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
    if (fd < 0 || (S_ISCHR(st.st_mode) && !::isatty(fd)) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (fd >= 0)
            ::close(fd);
        error = "not a regular file, pipe or terminal";
        return -1;
    }
    return fd;
}

void EventPass() {
    if (!front_end)
        return;
    int64_t idle = -1;
    if (sim_core.running && !sim_virtual_clock()) {
        idle = sim_core.microsToNextTick(sim_timestamp());
        // Let a few ticks gather while idle: fewer wake-ups, same average rate.
        if (idle > 0)
            idle = sim_real_span_us(idle + kIdleBatchUs);
    }
    front_end->eventPass(idle);
    sim_signals_check();
}

} // namespace

void sim_set_front_end(SimFrontEnd* fe) {
    front_end = fe;
}
SimFrontEnd* sim_front_end() {
    return front_end;
}

bool sim_log_open_file(const std::string& path, std::string& error) {
    if (path == "-") {
        log_file.reset(stderr);
        return true;
    }
    const int fd = OpenLogTarget(path, error);
    FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (!f) {
        if (fd >= 0) {
            error = std::strerror(errno);
            ::close(fd);
        }
        return false;
    }
    // Line by line: `tail -f` sees whole lines, and a killed run keeps all
    // it logged before.
    std::setvbuf(f, nullptr, _IOLBF, 0);
    log_file.reset(f);
    return true;
}

void sim_log_close() {
    if (log_file)
        std::fflush(log_file.get());
    log_file.reset();
}

void sim_log_write(const std::string& text) {
    if (log_file)
        std::fputs(text.c_str(), log_file.get());
    if (front_end)
        front_end->logLine(text.c_str());
}

void sim_log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = orn::vformat(fmt, ap);
    va_end(ap);
    sim_log_write(text);
}

void _SimAssert(const char* expr, const char* file, int line) {
    sim_log("%s: assertion failed at %s:%d\n", expr, file, line);
}

void sim_wait_point() {
    if (VirtualClock* vc = sim_virtual_clock())
        vc->advanceTicks(1);
    Sim_HandleTimerInterrupt();
    EventPass();
    sim_power_check();
}

void sim_handle_timeout() {
    sim_wait_point();
}

void sim_transmit(const char* text) {
    if (text)
        sim_serial_write(text, (unsigned)std::strlen(text));
}

static void ConfigFreeze() {
    if (!sim_switches.startup_config_freeze)
        return;
    ClrScr();
    SetFont(33);
    Print('z', 66, 0, "CONFIG");
    Print('z', 66, 2, "FREEZE");
    while (sim_switches.startup_config_freeze) {
        UART_Com();
        if (VirtualClock* vc = sim_virtual_clock())
            vc->advanceTicks(1);
        Sim_HandleTimerInterrupt();
        EventPass();
    }
}

void sim_notify(int event, int sensor) {
    if (event < 0 || event > 9) {
        sim_log("sim_notify: unknown event: %d\n", event);
        return;
    }
    if (event >= 3 && event <= 5 && (sensor < 0 || sensor > 4)) {
        sim_log("sim_notify: invalid sensor index: %d\n", sensor);
        return;
    }
    switch (event) {
    case 1:
        ConfigFreeze();
        break;
    // The test data go into the memories with their images, at the first
    // power-on only; later power-ons find what the instrument saved. The
    // simulator's language and the sensors' calibration dates are handed
    // over at every power-on.
    case 2:
        if (sim_power.cycles == 0)
            SimModifyInternalData();
        else if (!sim_switches.do_not_modify_internal_data)
            SimSetLanguage(sim_core.language_group, sim_core.language_variant);
        break;
    case 3:
        SimModifySensorData((unsigned char)sensor, sim_power.cycles == 0);
        break;
    case 4: {
        static const char* const names[] = {"down\n", nullptr, "run\n",
                                            "zero\n", "cal\n", "defective\n"};
        u8 st = sensors[sensor].state;
        sim_log("New state for Sensor %d: ", sensor);
        if (st == 1)
            sim_log("warm-up: %d seconds\n", (int)SensorWarmupRemaining((u8)sensor));
        else if (st <= 5)
            sim_log("%s", names[st]);
        else
            sim_log("UNKNOWN\n");
        break;
    }
    case 5:
        SimOverrideGasStatusFlags(sensor, &gas.status[sensor]);
        break;
    default:
        break;
    }
}

void sim_dump(int what, int sensor) {
    if (what != 0) {
        sim_log("sim_dump: unknown dump: %d\n", what);
        return;
    }
    if (sensor < 0 || sensor > 4) {
        sim_log("sim_dump: SIM_DUMP_GASTABLE: invalid sensor idx %d\n", sensor);
        return;
    }
    const I2C_GAS_STRUCT& g = i2c_gas[sensor];
    sim_log("Gastable dump, sensor #%d\n", sensor);
    sim_log(" ga = %d  ge = %d  pot = %d  lel = %d\n", g.ga, g.ge, g.pot, g.lel);
    sim_log(" a0 = %d  a1 = %d  a2 = %d  stel = %d  twa = %d  cgas = %d\n", g.a0, g.a1, g.a2,
            g.stel, g.twa, g.cgas);
}

void sim_exit(int code) {
    std::string ignored;
    sim_serial_log.stop(ignored); // bytes of a frame cut short still get their line
    // The last line of a virtual-time log: what a runner reports.
    if (VirtualClock* vc = sim_virtual_clock())
        sim_log("Run ended after %.3f s of simulated time (exit code %d)\n",
                (double)vc->ticks() / 1440.0, code);
    std::fflush(stdout);
    sim_log_close();
    std::exit(code);
}

void sim_startup() {
    SimLoadEeproms();
    sim_sensor_patch_loaded();
    sim_core.running = 1;
}

namespace {

// What is left when the power goes: the microcontroller's registers and RAM
// back to their reset state, no transfer open on the bus, a blank display
// and dark LEDs. The memories, the clock chip, the environment and the
// serial connection keep what they have.
void PowerOffState() {
    sim_core.running = 0;
    if (sim_power.been_on) {
        sim_sfr_reset();
        sim_i2c_bus_reset();
        sim_firmware_ram_restore();
        sim_access_apply();
        PINC.hostSetBits(0x08, !sim_panel.charger);
    }
    PINE.hostSetBits(0x03, true);
    PIND.hostSetBits(0x20, true);
    ClrScr();
    Backlight(0);
    PORTC.hostSetBits(0x06, true);
}

// In virtual time while off the clock jumps to the next moment anything is
// due: the tick that stepping one by one would reach first.
uint64_t TicksToNextEvent(const VirtualClock& vc) {
    int64_t now = sim_timestamp();
    int64_t due = front_end ? front_end->nextEventUs(now) : now;
    int64_t on_again = sim_power_next_due_us();
    if (on_again >= 0 && on_again < due)
        due = on_again;
    return vc.ticksUntil(due);
}

// Off until the power key (third face key) is pressed, or a power cycle's off
// time is over.
void WaitForPowerOn() {
    while (!sim_power_on_due(sim_timestamp())) {
        if (VirtualClock* vc = sim_virtual_clock())
            vc->advanceTicks(TicksToNextEvent(*vc));
        Sim_HandleTimerInterrupt();
        EventPass();
    }
}

void PowerOn() {
    bool first = !sim_power.been_on;
    sim_power_switched_on();
    if (first) {
        sim_startup();
        // The catalytic board's thermistor is the one its sensor memory names.
        if (eep_int) {
            int ohms = sim_catalytic_thermistor_ohms(*eep_int);
            if (ohms >= 0)
                sim_adc.setBoard2Thermistor(ohms);
        }
    } else {
        sim_log("Power on\n");
        sim_core.time_of_last_int = 0;
        sim_core.running = 1;
    }
    sim_env_apply_all();
    ADCSR.attachWrite(ADCSRA_written_cb);
}

} // namespace

void (*sim_script_init)() = nullptr;

int sim_run(SimFrontEnd& fe) {
    sim_set_front_end(&fe);
    sim_core.init();
    sim_i2c_create_devices();
    if (sim_script_init)
        sim_script_init();
    fe.buildWindows();
    sim_core.setLanguage(sim_options.language);
    fe.armTimers();
    // Serial channel and its connection option.
    sim_access_apply();
    sim_serial_start(sim_options.connection);
    SimOpenCommandChannel();

    // Everything the firmware holds in RAM, as the first power-on finds it.
    sim_firmware_ram_snapshot();
    bool restart = false;
    for (;;) {
        PowerOffState();
        if (!restart)
            WaitForPowerOn();
        PowerOn();
        try {
            devicemain();
            break;
        } catch (const SimPowerLost& lost) {
            restart = lost.restart;
        }
        sim_power_switched_off();
    }
    fe.runForever();
    return 0;
}
