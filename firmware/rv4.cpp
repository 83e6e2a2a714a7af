/*
 * Drives the link to an external pump in two layers. RV4_ComTask sends one request through the
 * FIFO, waits 500 ms, repeats it once, and signals RV4_SIG_TIMEOUT to RV4_MainTask when both go
 * unanswered. RV4_Response and RV4_Quit store answers, end the matching request and signal the
 * main task. RV4_MainTask starts a link when the supply reports the pump, runs the registration
 * handshake 81, 140, 141, 142, then routes signals to per-state handlers that poll with heartbeat
 * requests and turn run reports into monitor messages. Presence, freshness, repeats and
 * supervision are slow timers restarted by these handlers, and RV4_Task runs both layers once per
 * main-loop pass.
 */
#include "rv4.h"

#include "com.h"
#include "horn.h"
#include "main.h"
#include "mon.h"
#include "msr.h"
#include "sim_hooks.h"
#include "slow_timer.h"

rvx_t rvx;
u8 rvx_info[RV4_INFO_SIZE];
u8 rvx_status[RV4_STATUS_SIZE];
// Set only by a well-formed answer 141 or 140; cleared by a malformed one, by entering NONE and by
// handshake time-outs.
u8 has_status;
u8 has_info;
u8 cover_closed;
// First two bytes of answer 81 and its length clamped to 255; the handshake accepts only length 2
// with byte 0 equal to 0.
u8 rv4_answer81[2];
u8 rv4_answer81_len;
u8 rv4_com_task_state;
u8 pump_com_id;
u8 pump_com_mode;
// Repeats left for the request under way, so a request goes out at most RV4_REQUEST_REPEATS + 1
// times.
u8 pump_com_repeat;
Timer rv4_com_timer;
// Set by RV4_ComTask_Start so RV4_Task runs the request layer a second time in the same pass and
// the request leaves without waiting a loop.
u8 rv4_com_task_handle_immediately;
u8 heartbeat_request_type;
u8 com_supervisor;

// Periphery codes (msr): the pump's supply, and chargers up to 3.
#define PERIPHERY_PUMP 6
#define PERIPHERY_CHARGER_MAX 3

#define RV4_REQUEST_MS 500
#define RV4_REQUEST_REPEATS 1

// Slow timer loads: timers A, B and the lamp count at 1 Hz, the others at 4 Hz.
#define RV4_LOW_BATTERY_REPEAT 60 // s
#define RV4_ERROR_REPEAT 30       // s
#define RV4_CHOKED_REPEAT 8       // s
#define RV4_LAMP_ON 60            // s
#define RV4_STARTUP_DELAY 4       // 1 s
#define RV4_FRESHNESS 12          // 3 s
#define RV4_PRESENCE 8            // 2 s
#define RV4_SUPERVISOR 12         // 3 s
#define RV4_SUPERVISOR_STATUS 4   // 1 s
#define RV4_HEARTBEAT_STATUS 16   // 4 s
#define RV4_HEARTBEAT_REPORT 8    // 2 s
#define RV4_SUPERVISION 60        // 15 s

// ---- requests --------------------------------------------------------------------

void RV4_ComTask_Start(u8 id, u8 mode) {
    sim_log("RV4_ComTask_Start: id=%d mode=%d\n", id, mode);
    pump_com_id = id;
    pump_com_mode = mode;
    pump_com_repeat = RV4_REQUEST_REPEATS;
    rv4_com_task_state = RV4_COM_START;
    rv4_com_task_handle_immediately = 1;
}

// START queues the frame and arms the 500 ms wait; WAITING goes back to START while repeats
// remain, so with one repeat the time-out signal comes about 1 s after the first send. An answer
// sets IDLE through RequestAnswered before the wait ends, and IDLE does nothing.
void RV4_ComTask() {
    switch (rv4_com_task_state) {
    case RV4_COM_START:
        FifoIn(pump_com_id, pump_com_mode, COM_VARIANT_PUMP);
        TimerStart(&rv4_com_timer, RV4_REQUEST_MS);
        rv4_com_task_state = RV4_COM_WAITING;
        sim_log("Request for %d started\n", pump_com_id);
        break;
    case RV4_COM_WAITING:
        if (TimerRunning(&rv4_com_timer))
            break;
        if (pump_com_repeat) {
            pump_com_repeat--;
            rv4_com_task_state = RV4_COM_START;
            sim_log("Request for %d REPEAT\n", pump_com_id);
        } else {
            rv4_com_task_state = RV4_COM_IDLE;
            sim_log("Request for %d TIMEOUT\n", pump_com_id);
            // The state is already IDLE before the signal, so a handler may start its next request
            // from inside it.
            RV4_MainTask(RV4_SIG_TIMEOUT);
        }
        break;
    default:
        break;
    }
}

// An answer to the request under way ends it.
static void RequestAnswered(u8 id) {
    // An answer for another telegram leaves the wait running, so a stray answer cannot end the
    // current request.
    if (rv4_com_task_state != RV4_COM_IDLE && pump_com_id == id)
        rv4_com_task_state = RV4_COM_IDLE;
}

// ---- state -----------------------------------------------------------------------

const char* RV4_StateName(RV4_State_t state) {
    switch (state) {
    case RV4_NONE:
        return "NONE\n";
    case RV4_IDLE:
        return "IDLE\n";
    case RV4_PUMPING:
        return "PUMPING\n";
    case RV4_AUTO_OFF:
        return "AUTO OFF\n";
    case RV4_ERROR:
        return "ERROR\n";
    default:
        return "*** UNKNOWN ***\n";
    }
}

// Supervision is the 15 s limit before registering again, heartbeat the 4 s poll; both restart on
// every status answer in IDLE, AUTO_OFF and ERROR.
static void HeartbeatRestart() {
    SlowTimerStart(SLOWTIMER_PUMP_SUPERVISION, RV4_SUPERVISION);
    SlowTimerStart(SLOWTIMER_PUMP_HEARTBEAT, RV4_HEARTBEAT_STATUS);
}

// The kind is stored first because entering ERROR chooses its monitor message from it; if the link
// is already in ERROR, the kind changes but no message follows.
static void Fail(u8 kind) {
    rvx.error = kind;
    RV4_ChangeState(RV4_ERROR);
}

void RV4_ChangeState(RV4_State_t state) {
    // Re-entering the current state is ignored, so entry actions run once per change.
    if (state == rvx.state)
        return;
    // Lamp(0) runs when leaving NONE, that is, when a pump link begins.
    if (rvx.state == RV4_NONE)
        Lamp(0);
    rvx.state = state;
    sim_log("Pump: Switched to state %s", RV4_StateName(state));
    switch (state) {
    case RV4_NONE:
        rvx.alarm_tested = 0;
        rvx.lamp = 0;
        for (u8 i = 0; i < RV4_INFO_SIZE; i++)
            rvx_info[i] = 0;
        has_status = 0;
        has_info = 0;
        // Timers A to D stop here; the lamp, E, heartbeat and supervision timers are left as they
        // are.
        SlowTimerStop(SLOWTIMER_PUMP_C);
        SlowTimerStop(SLOWTIMER_PUMP_B);
        SlowTimerStop(SLOWTIMER_PUMP_D);
        SlowTimerStop(SLOWTIMER_PUMP_A);
        sim_log("Pump NONE\n");
        break;
    case RV4_CONNECT:
        rvx.step = 0;
        break;
    case RV4_IDLE:
        HeartbeatRestart();
        sim_log("Pump IDLE\n");
        break;
    case RV4_AUTO_OFF:
        HeartbeatRestart();
        heartbeat_request_type = 0;
        cover_closed = 0;
        // The supervisor is used only while pumping.
        com_supervisor = RV4_SUP_OFF;
        break;
    case RV4_ERROR:
        HeartbeatRestart();
        com_supervisor = RV4_SUP_OFF;
        if (rvx.error == RV4_ERR_NO_ANSWER)
            MonitorMessagePumpConnectionFaulty();
        else
            MonitorMessagePumpError();
        // Timer B paces the repeated error message in InError.
        SlowTimerStart(SLOWTIMER_PUMP_B, RV4_ERROR_REPEAT);
        break;
    default:
        break;
    }
}

void RV4_Init() {
    rvx = rvx_t{};
    for (u8 i = 0; i < RV4_INFO_SIZE; i++)
        rvx_info[i] = 0;
    for (u8 i = 0; i < RV4_STATUS_SIZE; i++)
        rvx_status[i] = 0;
    has_status = 0;
    has_info = 0;
    cover_closed = 0;
    rv4_answer81_len = 0;
    rv4_com_task_state = RV4_COM_IDLE;
    rv4_com_task_handle_immediately = 0;
    heartbeat_request_type = 0;
    com_supervisor = RV4_SUP_OFF;
    TimerInit(&rv4_com_timer);
    SlowTimerStop(SLOWTIMER_PUMP_A);
    SlowTimerStop(SLOWTIMER_PUMP_B);
    SlowTimerStop(SLOWTIMER_PUMP_LAMP);
    SlowTimerStop(SLOWTIMER_PUMP_C);
    SlowTimerStop(SLOWTIMER_PUMP_D);
    SlowTimerStop(SLOWTIMER_PUMP_E);
    SlowTimerStop(SLOWTIMER_PUMP_HEARTBEAT);
    SlowTimerStop(SLOWTIMER_PUMP_SUPERVISION);
}

// ---- answers ---------------------------------------------------------------------

void RV4_Response(u8 telegram, const u8* d, u16 n) {
    sim_log("RV4_Response: #%d received\n", telegram);
    switch (telegram) {
    case 81:
        RequestAnswered(81);
        // A length above 255 is clamped so the u8 cannot wrap; missing bytes read as 0, so a
        // one-byte answer stores length 1 and fails the handshake as malformed.
        rv4_answer81_len = n > 0xFF ? 0xFF : (u8)n;
        rv4_answer81[0] = n > 0 ? d[0] : 0;
        rv4_answer81[1] = n > 1 ? d[1] : 0;
        RV4_MainTask(RV4_SIG_ANSWER_81);
        break;
    case 80:
        RequestAnswered(80);
        // Byte 0 must be 0; byte 1 bit 0 is the blind, byte 2 the charge in percent, byte 3 the
        // run status.
        if (n >= 4 && d[0] == 0) {
            rvx.run_status = d[3];
            rvx.charge = d[2];
            cover_closed = d[1] & 0x01;
            RV4_MainTask(RV4_SIG_RUN_REPORT);
        } else {
            Fail(RV4_ERR_MALFORMED);
        }
        break;
    case 141:
        RequestAnswered(141);
        // The status must be exactly RV4_STATUS_SIZE bytes; any other length clears has_status and
        // fails the link as malformed.
        if (n == RV4_STATUS_SIZE) {
            for (u8 i = 0; i < RV4_STATUS_SIZE; i++)
                rvx_status[i] = d[i];
            has_status = 1;
            sim_log("Tg #141 received, passing signal to Pump\n");
            RV4_MainTask(RV4_SIG_STATUS);
        } else {
            has_status = 0;
            sim_log("Tg #141 received, has errors\n");
            Fail(RV4_ERR_MALFORMED);
        }
        break;
    case 140:
        RequestAnswered(140);
        // A short answer cannot carry the information; it counts as malformed.
        if (n >= RV4_INFO_SIZE && d[0] == 0) {
            for (u8 i = 0; i < RV4_INFO_SIZE; i++)
                rvx_info[i] = d[i];
            has_info = 1;
            // The version is info bytes 2 and 3, low first, so version 200 is byte 2 = 200 with
            // byte 3 = 0.
            if (RV4_GetFirmwareVersion() >= RV4_MIN_FIRMWARE)
                RV4_MainTask(RV4_SIG_INFO);
            else
                Fail(RV4_ERR_OLD_FIRMWARE);
        } else {
            has_info = 0;
            Fail(RV4_ERR_MALFORMED);
        }
        break;
    default:
        break;
    }
}

void RV4_Quit(u8 obj) {
    sim_log("Pump: Quit #%d received\n", obj);
    // Only the acknowledge of telegram 142 takes part; it completes the registration.
    if (obj == 142) {
        RequestAnswered(142);
        RV4_MainTask(RV4_SIG_REGISTERED);
    }
}

// ---- main task -------------------------------------------------------------------

static bool Present() {
    // Timer D lasts 2 s and is restarted on each main-task call while the supply shows the pump or
    // a charger, so presence ends 2 s after that stops.
    return SlowTimerRunning(SLOWTIMER_PUMP_D);
}

// Presence by the supply voltage; a charger or the docking station pause the
// link. Leaving the pause asks for the status at once.
static void PresenceAndPause() {
    u8 per = periphery[0];
    bool paused = false;
    if (per == PERIPHERY_PUMP) {
        SlowTimerStart(SLOWTIMER_PUMP_D, RV4_PRESENCE);
    } else if (per >= 1 && per <= PERIPHERY_CHARGER_MAX) {
        // A charger keeps presence alive while pausing, so the link is not dropped while in the
        // charger.
        SlowTimerStart(SLOWTIMER_PUMP_D, RV4_PRESENCE);
        paused = true;
    }
    if (device.state == DEVICE_DOCKED)
        paused = true;
    if (paused) {
        rvx.paused = 1;
    } else if (rvx.paused) {
        rvx.paused = 0;
        SlowTimerStart(SLOWTIMER_PUMP_D, RV4_PRESENCE);
        HeartbeatRestart();
        sim_log("RV4_OutOfDs: Requesting status\n");
        RV4_ComTask_Start(141, COM_TYPE_READ);
    }
}

// Registration, one request per step: 0 waits out the 1 s start-up delay on timer C and asks 81; 1
// checks its two-byte answer and asks 140; 2 waits for valid info, old firmware having failed in
// RV4_Response, and asks 141; 3 rejects a fault status and writes 142; 4 turns the acknowledge
// into IDLE. A time-out in steps 1 to 4 fails as no answer, and other signals are ignored.
static void Handshake(RV4_Signal_t signal) {
    switch (rvx.step) {
    case 0:
        if (!SlowTimerRunning(SLOWTIMER_PUMP_C)) {
            RV4_ComTask_Start(81, COM_TYPE_READ);
            rvx.step = 1;
        }
        break;
    case 1:
        if (signal == RV4_SIG_TIMEOUT) {
            has_info = 0;
            has_status = 0;
            Fail(RV4_ERR_NO_ANSWER);
        } else if (signal == RV4_SIG_ANSWER_81) {
            if (rv4_answer81_len != 2) {
                Fail(RV4_ERR_MALFORMED);
            } else if (rv4_answer81[0] != 0) {
                Fail(RV4_ERR_REFUSED);
            } else {
                RV4_ComTask_Start(140, COM_TYPE_READ);
                rvx.step = 2;
            }
        }
        break;
    case 2:
        if (signal == RV4_SIG_TIMEOUT) {
            has_status = 0;
            Fail(RV4_ERR_NO_ANSWER);
        } else if (signal == RV4_SIG_INFO) {
            RV4_ComTask_Start(141, COM_TYPE_READ);
            rvx.step = 3;
        }
        break;
    case 3:
        if (signal == RV4_SIG_TIMEOUT) {
            Fail(RV4_ERR_NO_ANSWER);
        } else if (signal == RV4_SIG_STATUS) {
            if (rvx_status[0] == RV4_STATUS_FAULT) {
                Fail(RV4_ERR_FAULT);
            } else {
                RV4_ComTask_Start(142, COM_TYPE_WRITE);
                rvx.step = 4;
            }
        }
        break;
    case 4:
        if (signal == RV4_SIG_TIMEOUT)
            Fail(RV4_ERR_NO_ANSWER);
        else if (signal == RV4_SIG_REGISTERED)
            RV4_ChangeState(RV4_IDLE);
        break;
    default:
        break;
    }
}

// IDLE polls the status every 4 s; a run report with status 1 to 3 starts PUMPING with fresh 3 s
// freshness and supervisor timers. Without presence the link drops to NONE, and after 15 s without
// a status answer it registers again.
static void Idle(RV4_Signal_t signal) {
    if (signal == RV4_SIG_STATUS) {
        HeartbeatRestart();
    } else if (signal == RV4_SIG_RUN_REPORT && rvx.run_status >= 1 && rvx.run_status <= 3) {
        SlowTimerStart(SLOWTIMER_PUMP_C, RV4_FRESHNESS);
        SlowTimerStart(SLOWTIMER_PUMP_E, RV4_SUPERVISOR);
        com_supervisor = RV4_SUP_WATCHING;
        RV4_ChangeState(RV4_PUMPING);
        MonitorMessagePumpOn();
    } else if (!Present()) {
        RV4_ChangeState(RV4_NONE);
        MonitorMessagePumpConnectionLost();
    } else if (!SlowTimerRunning(SLOWTIMER_PUMP_HEARTBEAT)) {
        RV4_ComTask_Start(141, COM_TYPE_READ);
        SlowTimerStart(SLOWTIMER_PUMP_HEARTBEAT, RV4_HEARTBEAT_STATUS);
    } else if (!SlowTimerRunning(SLOWTIMER_PUMP_SUPERVISION)) {
        RV4_ChangeState(RV4_CONNECT);
    }
}

static void Pumping(RV4_Signal_t signal) {
    // Run reports keep the supervisor quiet; without them it asks for the
    // status once, and a pump that then sends no run report is lost (unless
    // its status says it is off).
    switch (com_supervisor) {
    case RV4_SUP_WATCHING:
        if (signal == RV4_SIG_RUN_REPORT) {
            SlowTimerStart(SLOWTIMER_PUMP_E, RV4_SUPERVISOR);
        } else if (!SlowTimerRunning(SLOWTIMER_PUMP_E)) {
            if (Present()) {
                sim_log("Pump_Supervisor: Requesting status\n");
                RV4_ComTask_Start(141, COM_TYPE_READ);
                com_supervisor = RV4_SUP_STATUS_REQUESTED;
                SlowTimerStart(SLOWTIMER_PUMP_E, RV4_SUPERVISOR_STATUS);
            } else {
                com_supervisor = RV4_SUP_LOST;
            }
        }
        break;
    case RV4_SUP_STATUS_REQUESTED:
        // Only a run report resumes the watch: a pump that answers the status
        // request but reports no more cannot be watched while it pumps.
        if (signal == RV4_SIG_RUN_REPORT) {
            com_supervisor = RV4_SUP_WATCHING;
            SlowTimerStart(SLOWTIMER_PUMP_E, RV4_SUPERVISOR);
        } else if (!SlowTimerRunning(SLOWTIMER_PUMP_E)) {
            com_supervisor = RV4_SUP_LOST;
        }
        break;
    default:
        break;
    }

    // While the pump charge is at 9 % or below, the low-battery message repeats every 60 s; above
    // it, timer A stops so the next low reading reports at once.
    if (rvx.charge <= RV4_CHARGE_LOW) {
        if (!SlowTimerRunning(SLOWTIMER_PUMP_A)) {
            MonitorMessagePumpLowBattery();
            SlowTimerStart(SLOWTIMER_PUMP_A, RV4_LOW_BATTERY_REPEAT);
        }
    } else {
        SlowTimerStop(SLOWTIMER_PUMP_A);
    }

    if (signal == RV4_SIG_STATUS) {
        if (rvx_status[0] == RV4_STATUS_OFF) {
            RV4_ChangeState(RV4_IDLE);
            MonitorMessagePumpOff();
        }
    } else if (signal == RV4_SIG_RUN_REPORT) {
        u8 run = rvx.run_status;
        if (run == RV4_RUN_ON) {
            SlowTimerStart(SLOWTIMER_PUMP_C, RV4_FRESHNESS);
        } else if (run == RV4_RUN_OFF) {
            RV4_ChangeState(RV4_IDLE);
            sim_log("Aktive Pumpe: deaktiviert\n");
            MonitorMessagePumpOff();
        } else if (run <= 3) {
            SlowTimerStart(SLOWTIMER_PUMP_C, RV4_FRESHNESS);
            if (run != rvx.run_status_last || !SlowTimerRunning(SLOWTIMER_PUMP_B)) {
                MonitorMessagePumpChoked();
                SlowTimerStart(SLOWTIMER_PUMP_B, RV4_CHOKED_REPEAT);
            }
        }
        rvx.run_status_last = run;
    } else if (com_supervisor == RV4_SUP_LOST) {
        if (periphery[0] == PERIPHERY_PUMP) {
            rvx.error = RV4_ERR_NO_ANSWER;
            RV4_ChangeState(RV4_ERROR);
            sim_log("Aktive Pumpe: Timeout\n");
        } else {
            RV4_ChangeState(RV4_NONE);
            MonitorMessagePumpConnectionLost();
            sim_log("Aktive Pumpe: Timeout und Uext verloren\n");
        }
    }
}

// Heartbeat requests alternate: a status answer makes the next request a run report, a run report
// makes it a status request; each answer restarts the 4 s heartbeat, and an unanswered run-report
// request is retried after 2 s. A status of off or running returns to IDLE.
static void AutoOff(RV4_Signal_t signal) {
    if (signal == RV4_SIG_STATUS) {
        HeartbeatRestart();
        heartbeat_request_type = 1;
        if (rvx_status[0] <= RV4_STATUS_RUNNING)
            RV4_ChangeState(RV4_IDLE);
    } else if (signal == RV4_SIG_RUN_REPORT) {
        HeartbeatRestart();
        heartbeat_request_type = 0;
    } else if (!Present()) {
        RV4_ChangeState(RV4_NONE);
    } else if (!SlowTimerRunning(SLOWTIMER_PUMP_HEARTBEAT)) {
        if (heartbeat_request_type) {
            RV4_ComTask_Start(80, COM_TYPE_READ);
            SlowTimerStart(SLOWTIMER_PUMP_HEARTBEAT, RV4_HEARTBEAT_REPORT);
        } else {
            RV4_ComTask_Start(141, COM_TYPE_READ);
            SlowTimerStart(SLOWTIMER_PUMP_HEARTBEAT, RV4_HEARTBEAT_STATUS);
        }
    } else if (!SlowTimerRunning(SLOWTIMER_PUMP_SUPERVISION)) {
        RV4_ChangeState(RV4_CONNECT);
    }
}

// Timer B repeats the error message every 30 s; a no-answer error showed its connection message
// once on entry and is not repeated.
static void InError(RV4_Signal_t signal) {
    if (signal == RV4_SIG_STATUS) {
        HeartbeatRestart();
    } else if (!Present()) {
        RV4_ChangeState(RV4_NONE);
    } else if (!SlowTimerRunning(SLOWTIMER_PUMP_B)) {
        if (rvx.error != RV4_ERR_NO_ANSWER)
            MonitorMessagePumpError();
        SlowTimerStart(SLOWTIMER_PUMP_B, RV4_ERROR_REPEAT);
    }
}

void RV4_MainTask(RV4_Signal_t signal) {
    // From NONE only the pump supply code starts a link: presence is armed, the 1 s start-up delay
    // runs on timer C, and any request left over is dropped.
    if (rvx.state == RV4_NONE) {
        if (periphery[0] == PERIPHERY_PUMP) {
            SlowTimerStart(SLOWTIMER_PUMP_D, RV4_PRESENCE);
            RV4_ChangeState(RV4_CONNECT);
            SlowTimerStart(SLOWTIMER_PUMP_C, RV4_STARTUP_DELAY);
            rv4_com_task_state = RV4_COM_IDLE;
            sim_log("Pumpe anhand von Uext erkannt\n");
        }
        return;
    }
    PresenceAndPause();

    // The handshake runs before the pause check, so registration goes on in a charger or docking
    // station; after it, a paused link ignores all signals.
    if (rvx.state == RV4_CONNECT) {
        if (!Present())
            RV4_ChangeState(RV4_NONE);
        else
            Handshake(signal);
        return;
    }
    if (rvx.paused)
        return;

    // Byte 1 bit 0 of the status is checked on every status answer once the link is past the
    // handshake.
    if (signal == RV4_SIG_STATUS && !(rvx_status[1] & 0x01)) {
        // The pump no longer knows us: register again.
        RV4_ChangeState(RV4_CONNECT);
        return;
    }
    // These checks use the last stored status for any signal, so a run report re-applies it too: 2
    // gives AUTO_OFF, 3 a fault, 4 and up malformed. The state may change here before the dispatch
    // below.
    if (signal != RV4_SIG_NONE && has_status) {
        u8 st = rvx_status[0];
        if (st == RV4_STATUS_AUTO_OFF)
            RV4_ChangeState(RV4_AUTO_OFF);
        else if (st == RV4_STATUS_FAULT)
            Fail(RV4_ERR_FAULT);
        else if (st > RV4_STATUS_FAULT)
            Fail(RV4_ERR_MALFORMED);
    }

    switch (rvx.state) {
    case RV4_IDLE:
        Idle(signal);
        break;
    case RV4_PUMPING:
        Pumping(signal);
        break;
    case RV4_AUTO_OFF:
        AutoOff(signal);
        break;
    case RV4_ERROR:
        InError(signal);
        break;
    default:
        break;
    }
}

void RV4_Task() {
    // The request layer runs first so its time-out signal reaches the main task in the same pass.
    RV4_ComTask();
    RV4_MainTask(RV4_SIG_NONE);
    if (rv4_com_task_handle_immediately) {
        rv4_com_task_handle_immediately = 0;
        RV4_ComTask();
    }
}

// ---- lamp ------------------------------------------------------------------------

static void SendLamp() {
    // Each send restarts the 60 s lamp timer.
    FifoIn(143, COM_TYPE_WRITE, COM_VARIANT_PUMP);
    SlowTimerStart(SLOWTIMER_PUMP_LAMP, RV4_LAMP_ON);
}

void RV4_Lamp(u8 value) {
    rvx.lamp = value;
    SendLamp();
}

void RV4_Lamp_Task() {
    // Once the 60 s pass with a nonzero value, zero is sent once; RV4_Lamp(0) sends zero itself
    // and leaves nothing for this task.
    if (!SlowTimerRunning(SLOWTIMER_PUMP_LAMP) && rvx.lamp) {
        rvx.lamp = 0;
        SendLamp();
    }
}

u8 RV4_GetLampValueToSet() {
    return rvx.lamp;
}

void RV4_InDs() {}
void RV4_OutOfDs() {}

// ---- queries ---------------------------------------------------------------------

RV4_State_t RV4_GetState() {
    return rvx.state;
}
u8 RV4_GetCharge() {
    return rvx.charge;
}
bool RV4_IsChargeLow() {
    return rvx.charge <= RV4_CHARGE_LOW;
}
bool RV4_HasPumpAlarm() {
    return rvx.state == RV4_PUMPING && (rvx.run_status == 2 || rvx.run_status == 3);
}
bool RV4_HasError() {
    return rvx.state == RV4_ERROR;
}
u8 RV4_GetError() {
    return rvx.error;
}
u16 RV4_GetErrorFlags() {
    // Error flags are status bytes 2 and 3, low byte first.
    return (u16)(rvx_status[2] | (rvx_status[3] << 8));
}
u8 RV4_GetStatusFlags() {
    return rvx_status[1];
}
bool RV4_HasInfo() {
    return has_info != 0;
}
bool RV4_HasStatus() {
    return has_status != 0;
}
bool RV4_IsBlindClosed() {
    return cover_closed != 0;
}
bool RV4_IsAlarmTested() {
    return rvx.alarm_tested != 0;
}
void RV4_SetAlarmTested() {
    rvx.alarm_tested = 1;
}
bool RV4_IsMounted() {
    // Relies on IDLE to ERROR being the consecutive values 2 to 5.
    return rvx.state >= RV4_IDLE && rvx.state <= RV4_ERROR;
}
u32 RV4_GetSerial() {
    // The serial number is info bytes 6 to 9, least significant first.
    return (u32)rvx_info[6] | ((u32)rvx_info[7] << 8) | ((u32)rvx_info[8] << 16) |
           ((u32)rvx_info[9] << 24);
}
u16 RV4_GetFirmwareVersion() {
    return (u16)(rvx_info[2] | (rvx_info[3] << 8));
}
u8 RV4_GetFirmwarePatchlevel() {
    return rvx_info[4];
}
bool RV4_HasSemiconductor() {
    return rvx_info[15] == 3;
}
const char* RVX_Name() {
    return RV4_HasSemiconductor() ? "K700-RV6" : "K700-RV4";
}
