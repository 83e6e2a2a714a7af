// External motor pump: detected by its supply voltage, registered over the
// serial line with variant-5 frames, then supervised by a heartbeat; its run
// reports become monitor messages, and its lamp can be switched.
#pragma once

#include "timer.h"
#include "types.h"

// Link states (rvx.state).
typedef s32 RV4_State_t;
#define RV4_NONE 0
#define RV4_CONNECT 1 // registration handshake
#define RV4_IDLE 2
#define RV4_PUMPING 3
#define RV4_AUTO_OFF 4
#define RV4_ERROR 5

// Events handed to RV4_MainTask.
typedef u8 RV4_Signal_t;
#define RV4_SIG_NONE 0
#define RV4_SIG_TIMEOUT 1
#define RV4_SIG_ANSWER_81 2
#define RV4_SIG_INFO 3
#define RV4_SIG_STATUS 4
#define RV4_SIG_REGISTERED 5
#define RV4_SIG_RUN_REPORT 6

// Error kinds (rvx.error).
#define RV4_ERR_FAULT 1        // the pump reports fault status 3
#define RV4_ERR_REFUSED 2      // identification refused
#define RV4_ERR_MALFORMED 3    // malformed telegram
#define RV4_ERR_NO_ANSWER 4    // no answer, connection faulty
#define RV4_ERR_OLD_FIRMWARE 5 // pump firmware below 2.00

// Pump run status of the run report (telegram 80).
#define RV4_RUN_OFF 0
#define RV4_RUN_ON 1
#define RV4_RUN_BLOCKED 2 // 2 and 3

// Pump status of telegram 141, byte 0.
#define RV4_STATUS_OFF 0
#define RV4_STATUS_RUNNING 1
#define RV4_STATUS_AUTO_OFF 2
#define RV4_STATUS_FAULT 3

#define RV4_INFO_SIZE 16
#define RV4_STATUS_SIZE 4
#define RV4_MIN_FIRMWARE 200
#define RV4_CHARGE_LOW 9 // percent and below

struct rvx_t {
    RV4_State_t state;
    u8 step;  // handshake step 0..4
    u8 error; // RV4_ERR_*
    u8 run_status;
    u8 run_status_last;
    u8 charge; // pump battery, percent
    u8 alarm_tested;
    u8 lamp;   // lamp value to send with telegram 143
    u8 paused; // instrument in a charger or docking station
};

// Request state (rv4_com_task_state).
#define RV4_COM_IDLE 0
#define RV4_COM_START 1
#define RV4_COM_WAITING 2

// Supervisor of the run reports while pumping (com_supervisor).
#define RV4_SUP_OFF 0
#define RV4_SUP_WATCHING 1
#define RV4_SUP_STATUS_REQUESTED 2
#define RV4_SUP_LOST 3

extern rvx_t rvx;
extern u8 rvx_info[RV4_INFO_SIZE];     // telegram 140
extern u8 rvx_status[RV4_STATUS_SIZE]; // telegram 141
extern u8 has_status;
extern u8 has_info;
extern u8 cover_closed; // the inlet blind is closed
extern u8 rv4_answer81[2];
extern u8 rv4_answer81_len;
extern u8 rv4_com_task_state;
extern u8 pump_com_id;
extern u8 pump_com_mode;
extern u8 pump_com_repeat;
extern Timer rv4_com_timer;
extern u8 rv4_com_task_handle_immediately;
extern u8 heartbeat_request_type; // 0 status request 141, 1 run report request 80
extern u8 com_supervisor;

// Main-loop task.
void RV4_Task();
void RV4_ComTask();
void RV4_ComTask_Start(u8 id, u8 mode);
void RV4_MainTask(RV4_Signal_t signal);
void RV4_ChangeState(RV4_State_t state);
void RV4_Init();

// From the serial layer: a variant-5 answer, and an acknowledge.
void RV4_Response(u8 telegram, const u8* d, u16 n);
void RV4_Quit(u8 obj);

// Pump lamp: on for 60 s with value, then off by itself.
void RV4_Lamp(u8 value);
void RV4_Lamp_Task();
u8 RV4_GetLampValueToSet();

// The docking station pauses the link through the device state instead.
void RV4_InDs();
void RV4_OutOfDs();

// Queries for the monitor and the menus.
RV4_State_t RV4_GetState();
const char* RV4_StateName(RV4_State_t state);
u8 RV4_GetCharge();
bool RV4_IsChargeLow();
bool RV4_HasPumpAlarm(); // pumping with the flow blocked
bool RV4_HasError();
u8 RV4_GetError();
u16 RV4_GetErrorFlags();
u8 RV4_GetStatusFlags();
bool RV4_HasInfo();
bool RV4_HasStatus();
bool RV4_IsBlindClosed();
bool RV4_IsAlarmTested();
void RV4_SetAlarmTested();
bool RV4_IsMounted(); // idle, pumping, auto off or error
u32 RV4_GetSerial();
u16 RV4_GetFirmwareVersion();
u8 RV4_GetFirmwarePatchlevel();
bool RV4_HasSemiconductor();
const char* RVX_Name();
