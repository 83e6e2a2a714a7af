#!/usr/bin/env bash
# Every control of the tool windows and the main window operated with the
# mouse (real pointer events through the X server, no window manager), and
# each effect read back through the console. Each step asks the console where
# its control lies, clicks or drags it, and the console waits for the effect:
# a step whose effect does not come ends the run with the condition named.
#   gui_clicks.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
. "$(dirname "$0")/steps.sh"

# WINDOW | CONTROL | ACTION | CONSOLE LINES AFTER IT (';' between lines)
# ACTION: click (the control's middle), click@FX,FY (fractions of its box),
# drag@FX1,FY1,FX2,FY2 (fractions; beyond 0..1 leaves the box), or a console
# line run before a click (run:LINE), or text typed into it (type:TEXT). '_'
# stands for a space in titles and labels.
steps=(
    "Screenshot|printable|click|waitfor shot.printable == 1 10"
    "Screenshot|printable|click|waitfor shot.printable == 0 10"
    "Screenshot|Auto_shot|click|waitfor shot.auto == 1 10"
    "Screenshot|Auto_shot|click|waitfor shot.auto == 0 10"
    "Screenshot|Screenshot|click|waitfor shot.count >= 1 10"
    "Screenshot|French|click|waitfor sim.language == 3 10"
    "Screenshot|German|click|waitfor sim.language == 0 10"
    "Charge|Charge|click|waitfor sim.charger == 1 10"
    "Charge|Charge|click|waitfor sim.charger == 0 10"
    "Charge|Uext|drag@0.6,0.5,-2,0.5|waitfor env.uext == 0 10"
    "Charge|Uext|drag@0.2,0.5,3,0.5|waitfor env.uext == 2500 10"
    "Additional_controls|Cause_power_error_(PL)|click|waitfor env.plpowererror == 1 10"
    "Additional_controls|Cause_power_error_(PL)|click|waitfor env.plpowererror == 0 10"
    "Additional_controls|Temp_(mV)|drag@0.5,0.5,0.5,-2|waitfor env.temp == 600 10"
    "Additional_controls|Temp_(mV)|drag@0.5,0.5,0.5,3|waitfor env.temp == -200 10"
    "Additional_controls|Uext|drag@0.6,0.5,-2,0.5|waitfor env.uext == 0 10"
    "Additional_controls|PL_100Vol|click@0.5,0.1|waitfor env.gas[4] > 40000 10;expect env.gas[4] < 60000"
    "Additional_controls|Refresh|click|wait 1;ui get Additional_controls 14"
    "Sensor_status_flags|Sensor:|click@0.9,0.25|waitfor sim.status_override_sensor == 1 10"
    "Sensor_status_flags|override_device_calculations|click|waitfor sim.status_override == 1 10"
    "Sensor_status_flags|override_device_calculations|click|waitfor sim.status_override == 0 10"
)
# The twelve status flags, each ticked and cleared again.
flags=(WUP:4096 PWR/FLT:2048 ADL:256 ADH:512 MBB:32 MBE:64 TEMP:1024 AL1:1 AL2:2 AL3:4 STEL:8 TWA:16)
for f in "${flags[@]}"; do
    steps+=("Sensor_status_flags|${f%%:*}|click|waitfor sim.status_flags == ${f#*:} 10")
    steps+=("Sensor_status_flags|${f%%:*}|click|waitfor sim.status_flags == 0 10")
done
steps+=(
    "Debug_actions|Startup_config_freeze|click|waitfor sim.config_freeze == 1 10"
    "Debug_actions|Startup_config_freeze|click|waitfor sim.config_freeze == 0 10"
    "Debug_actions|Do_not_modify_internal_data|click|waitfor sim.keep_internal_data == 1 10"
    "Debug_actions|Do_not_modify_internal_data|click|waitfor sim.keep_internal_data == 0 10"
    "Debug_actions|Set_OPTS_SDCARD_CHECK|run:get int.device_options|wait 1;get int.device_options"
    "Connection|Connect|run:ui set Connection Port: pty|waitfor serial.connected == 1 10"
    "Connection|Disconnect|click|waitfor serial.connected == 0 10"
    "DebugWatch|Value|type:sim.time_ms|wait 1;ui text DebugWatch"
    "DebugWatch|Watch|click|wait 1;ui text DebugWatch;echo watched"
    "DebugWatch|Value|type:sim.time_ms|wait 0.5"
    "DebugWatch|Remove|click|wait 1;ui text DebugWatch;echo removed"
    "Connection|Rescan|click|wait 0.5;ui get Connection Port:"
    "K730_Simulator|EC3|click@0.5,0.05|waitfor env.gas[3] < 14000 10;expect env.gas[3] > 11000;ui label K730_Simulator EC3"
    "K730_Simulator|EC3|click@0.97,0.9|waitfor env.gas[3] > 26000 10;ui label K730_Simulator EC3"
    "K730_Simulator|EC1|click@0.5,0.05|waitfor env.gas[1] > 40000 10;expect env.gas[1] < 60000"
    "K730_Simulator|EC2|click@0.5,0.05|waitfor env.gas[2] > 120000 10;expect env.gas[2] < 180000"
    "K730_Simulator|PL|click@0.5,0.05|waitfor env.gas[4] > 40000 10;expect env.gas[4] < 60000"
    "K730_Simulator|U(Bat)|drag@0.6,0.5,-2,0.5|waitfor env.ubat == 1500 10"
    "K730_Simulator|U(Bat)|drag@0.3,0.5,3,0.5|waitfor env.ubat == 3500 10"
    "Sensor_status_flags|DEFECTIVE_(not_resettable)|click|waitfor sensors[1].state == 5 10"
)

# The console script: power on, then per step the control's place, a mark
# for the driver, and the lines that wait for the effect.
{
    echo "press right"
    echo "waitfor device.state != 0 20"
    prev=
    for i in "${!steps[@]}"; do
        IFS='|' read -r win ctl action after <<<"${steps[$i]}"
        if [ "$win" != "$prev" ]; then
            [ -z "$prev" ] || [ "$prev" = K730_Simulator ] || echo "hide $prev"
            [ "$win" = K730_Simulator ] || echo "show $win"
            echo "wait 0.3"
            prev=$win
        fi
        [[ $action != run:* ]] || echo "${action#run:}"
        echo "ui where $win $ctl"
        echo "echo STEP $i"
        tr ';' '\n' <<<"$after"
    done
    echo "quit"
} >"$out/run.k730"

drive() {
    "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" 2>"$out/errors.txt" &
    pid=$!
    for i in "${!steps[@]}"; do
        IFS='|' read -r win ctl action _ <<<"${steps[$i]}"
        at "$i" || break
        read -r x y w h < <(grep -F "$win $ctl at " "$out/console.txt" | tail -1 | sed 's/.* at //')
        title=${win//_/ }
        [ "$win" != K730_Simulator ] || title="K730 Simulator*"
        fx=0.5 fy=0.5
        case $action in
        click@*) IFS=, read -r fx fy <<<"${action#click@}" ;;
        esac
        px() { awk -v o="$1" -v s="$2" -v f="$3" 'BEGIN { printf "%d", o + s * f }'; }
        case $action in
        drag@*)
            IFS=, read -r f1 f2 f3 f4 <<<"${action#drag@}"
            "$fake" "$title" raise drag "$(px "$x" "$w" "$f1")" "$(px "$y" "$h" "$f2")" \
                "$(px "$x" "$w" "$f3")" "$(px "$y" "$h" "$f4")"
            ;;
        type:*)
            "$fake" "$title" focus click "$(px "$x" "$w" 0.5)" "$(px "$y" "$h" 0.5)" \
                type "${action#type:}"
            ;;
        *) "$fake" "$title" raise click "$(px "$x" "$w" "$fx")" "$(px "$y" "$h" "$fy")" ;;
        esac
    done
    wait "$pid"
}

run_drive steps
grep -qx "STEP $((${#steps[@]} - 1))" "$c" || fail "not every step was reached"

# Buttons whose effect is read from the lines after them.
[ "$(grep '^Additional_controls 14 = ' "$c" | sed 's/.* = //')" != 0 ] || fail "Refresh did nothing"
o0=$(grep '^int.device_options = ' "$c" | sed -n 1p | sed 's/.* = //')
o1=$(grep '^int.device_options = ' "$c" | sed -n 2p | sed 's/.* = //')
[ $((o1)) = $((o0 | 4)) ] || fail "device options $o0 -> $o1"
watched=$(sed -n '/^DebugWatch Watch at/,/^watched$/p' "$c")
removed=$(sed -n '/^DebugWatch Remove at/,/^removed$/p' "$c")
grep -q '^sim.time_ms' <<<"$watched" || fail "the watched value is not in the table"
! grep -q '^sim.time_ms' <<<"$removed" || fail "the removed value is still in the table"
grep -qx 'Connection Port: = pty' "$c" || fail "Rescan lost the chosen port"
# The O2 dial names its gas and unit, and its value beyond the range.
grep -Eqx 'K730_Simulator EC3 label = O2 1[1-4]\.[0-9] Vol%' "$c" || fail "O2 dial label"
grep -Eqx 'K730_Simulator EC3 label = O2 2[6-8]\.[0-9] Vol%' "$c" || fail "O2 dial over range"
ls "$out"/Shot_*.png >/dev/null 2>&1 || fail "no screenshot file"
echo "ok: ${#steps[@]} steps"
