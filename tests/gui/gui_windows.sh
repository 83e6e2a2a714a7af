#!/usr/bin/env bash
# Opens every tool window from the main window's menu, operates its controls
# the way their callbacks are reached by a click, and checks what the firmware
# made of it. A picture of each window is kept.
#   gui_windows.sh K730SIM ARTEFACT_DIR
set -euo pipefail
sim=$1
keep=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cat >"$out/run.k730" <<'SCRIPT'
# Startup config freeze: the firmware waits at its start-up hook while ticked.
ui set Debug_actions Startup_config_freeze 1
press right
wait 3
ui get Debug_actions Startup_config_freeze
dump
wait 1
ui get Debug_actions Startup_config_freeze
dump
ui set Debug_actions Startup_config_freeze 0
wait 3
expect sim.running == 1
ui menu Show/Additional_controls
ui menu Show/Charge
ui menu Show/Sensor_status_flags
ui menu Show/Screenshot
ui menu Show/Debug_actions
ui menu Show/Connection
ui menu Show/Debug
ui menu Show/DebugWatch
wait 0.5
ui shown Additional_controls
ui shown Charge
ui shown Sensor_status_flags
ui shown Screenshot
ui shown Debug_actions
ui shown Connection
ui shown Debug
ui shown DebugWatch

# Additional controls: the board temperature follows the slider.
get tmp.t[0]
ui set Additional_controls Temp_(mV) 45
wait 5
get tmp.t[0]
ui get Additional_controls Temp_(mV)
ui press Additional_controls Refresh
ui get Additional_controls 14
get adc.vchannel[14]
ui set Additional_controls Uext 1200
ui set Additional_controls Cause_power_error_(PL) 1
ui set Additional_controls PL_100Vol 40
wait 1
env
ui get Additional_controls Mess
get sim.bar_active
ui get Additional_controls Vergleich
get sim.bar_passive
ui set Additional_controls Cause_power_error_(PL) 0
ui set Additional_controls PL_100Vol 0

# Charge: the charger reaches the firmware's pin.
ui set Charge Charge 1
ui set Charge Uext 2000
wait 1
get pin.charger
ui get Additional_controls Uext
ui set Charge Charge 0
ui set Charge Uext 2500
wait 1
get pin.charger

# Sensor status flags: AL1 and STEL for sensor 2, first without the override.
ui set Sensor_status_flags Sensor: 2
ui set Sensor_status_flags AL1 1
ui set Sensor_status_flags STEL 1
wait 2
get gas.status[2]
ui set Sensor_status_flags override_device_calculations 1
wait 2
get gas.status[0]
get gas.status[1]
get gas.status[2]
get gas.status[3]
get gas.status[4]
ui shot Sensor_status_flags @OUT@/window_status_flags.png
ui set Sensor_status_flags override_device_calculations 0
ui set Sensor_status_flags AL1 0
ui set Sensor_status_flags STEL 0

# Screenshot: the button, the two settings, the language.
ui press Screenshot Screenshot
ui set Screenshot Auto_shot 1
ui set Screenshot printable 1
get shot.auto
get shot.printable
ui set Screenshot printable 0
ui set Screenshot Auto_shot 0
ui set Screenshot Spanish 1
ui press Screenshot Set
get sim.language_group
get sprache

# Debug actions.
get int.device_options
ui press Debug_actions Set_OPTS_SDCARD_CHECK
get int.device_options
ui set Debug_actions Startup_config_freeze 1
get sim.config_freeze
ui set Debug_actions Startup_config_freeze 0
ui set Debug_actions Do_not_modify_internal_data 1
get sim.keep_internal_data
ui set Debug_actions Do_not_modify_internal_data 0

# Connection: a pseudo-terminal through the presenter's buttons.
ui set Connection Port: pty
ui press Connection Connect
get serial.connected
ui press Connection Disconnect
get serial.connected

# Debug: the log as it was written.
log window-test-marker
wait 0.5
ui text Debug

# DebugWatch: a value added in the window, read again while running.
ui set DebugWatch Value sim.time_ms
ui press DebugWatch Watch
wait 1
ui text DebugWatch
wait 2
ui text DebugWatch

# The device memory from the menu.
ui menu File/Save_EEPROM

# Pictures of every window.
ui shot K730_Simulator @OUT@/window_main.png
ui shot Additional_controls @OUT@/window_additional_controls.png
ui shot Charge @OUT@/window_charge.png
ui shot Screenshot @OUT@/window_screenshot.png
ui shot Debug_actions @OUT@/window_debug_actions.png
ui shot Connection @OUT@/window_connection.png
ui shot Debug @OUT@/window_debug.png
ui shot DebugWatch @OUT@/window_debugwatch.png

# Closing a tool window hides it; its controls keep their values.
ui set Charge Charge 1
ui close Charge
wait 0.5
ui shown Charge
get sim.running
ui menu Show/Charge
wait 0.5
ui shown Charge
ui get Charge Charge
ui menu Show/Charge
ui shown Charge
quit
SCRIPT
sed -i "s|@OUT@|$out|g" "$out/run.k730"

(
    cd "$out"
    xvfb-run -a -s "-screen 0 1024x768x24" \
        "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" 2>"$out/errors.txt"
) || {
    cat "$out/console.txt" "$out/errors.txt"
    exit 1
}
mkdir -p "$keep"
cp "$out"/window_*.png "$out/console.txt" "$keep/"
c="$out/console.txt"
fail() {
    echo "FAIL: $*"
    cat "$c" "$out/errors.txt"
    exit 1
}
value() { grep "^$1 = " "$c" | sed -n "${2:-1}p" | sed 's/.* = //'; }
has() { grep -qxF -- "$1" "$c" || fail "missing line: $1"; }

[ ! -s "$out/errors.txt" ] || fail "console errors"
for w in Additional_controls Charge Sensor_status_flags Screenshot Debug_actions Connection \
    Debug DebugWatch; do
    has "$w shown = 1"
done

# Temperature: tenths of a degree on the board, near the slider's 45.
t0=$(value 'tmp.t\[0\]' 1)
t1=$(value 'tmp.t\[0\]' 2)
echo "board temperature $t0 -> $t1"
[ "$t1" -ge 430 ] && [ "$t1" -le 470 ] && [ "$t0" -lt 300 ] || fail "temperature $t0 -> $t1"
has "Additional_controls Temp_(mV) = 45"
[ "$(value 'Additional_controls 14')" = "$(value 'adc.vchannel\[14\]')" ] || fail "ADC table"
has "uext 1200"
has "plpowererror on"
has "pl 40"
[ "$(value 'Additional_controls Mess')" = "$(value sim.bar_active)" ] || fail "bar"
[ "$(value 'Additional_controls Vergleich')" = "$(value sim.bar_passive)" ] || fail "bar"

has "pin.charger = 1"
has "Additional_controls Uext = 2000"
[ "$(value pin.charger 2)" = 0 ] || fail "charger off"

# Status flags: nothing without the override, 0x0009 for sensor 2 only with it.
[ "$(value 'gas.status\[2\]' 1)" != 9 ] || fail "the boxes changed the status without the override"
[ "$(value 'gas.status\[2\]' 2)" = 9 ] || fail "sensor 2 status $(value 'gas.status\[2\]' 2)"
for s in 0 1 3 4; do
    [ "$(value "gas.status\\[$s\\]" 1)" != 9 ] || fail "sensor $s overridden"
done

ls "$out"/Shot_000.png >/dev/null || fail "no screenshot file"
has "shot.auto = 1"
has "shot.printable = 1"

has "sim.language_group = 2"
has "sprache = 2"

# The frozen display: drawn, and still the same a second later.
frozen() { grep -A65 -xF "Debug_actions Startup_config_freeze = 1" "$c" | sed -n "$1,$2p"; }
grep -q '#' <(frozen 2 66) || fail "nothing drawn while frozen"
[ "$(frozen 2 66)" = "$(frozen 68 132)" ] || fail "the firmware went on while frozen"

o0=$(value int.device_options 1)
o1=$(value int.device_options 2)
[ $((o1)) = $((o0 | 4)) ] || fail "device options $o0 -> $o1"
has "sim.config_freeze = 1"
has "sim.keep_internal_data = 1"

[ "$(value serial.connected 1)" = 1 ] || fail "not connected"
[ "$(value serial.connected 2)" = 0 ] || fail "not disconnected"

grep -q "window-test-marker" "$c" || fail "log text not in the Debug window"
grep -q "New state for Sensor" "$c" || fail "start-up log not in the Debug window"

w1=$(grep '^sim.time_ms = ' "$c" | sed -n 1p)
w2=$(grep '^sim.time_ms = ' "$c" | sed -n 2p)
[ -n "$w1" ] && [ "$w1" != "$w2" ] || fail "watch table not refreshed: '$w1' '$w2'"

[ "$(stat -c %s "$out/eep_int_non_smart.bin")" = 32768 ] || fail "saved EEPROM size"

has "sim.running = 1"
[ "$(grep -c '^Charge shown = ' "$c")" = 4 ] || fail "Charge shown lines"
[ "$(grep '^Charge shown = ' "$c" | sed -n 2p)" = "Charge shown = 0" ] || fail "close did not hide"
[ "$(grep '^Charge shown = ' "$c" | sed -n 3p)" = "Charge shown = 1" ] || fail "menu did not reopen"
[ "$(grep '^Charge shown = ' "$c" | sed -n 4p)" = "Charge shown = 0" ] || fail "menu did not hide"
has "Charge Charge = 1"

# Language: the same moment of a run (virtual time) in three languages picked
# with the radio buttons and "Set"; Spanish shows what French shows.
for lang in French Spanish German; do
    printf 'press right\nwait 20\nui set Screenshot %s 1\nui press Screenshot Set\nwait 1\ndump\nquit\n' \
        "$lang" >"$out/lang.k730"
    xvfb-run -a -s "-screen 0 1024x768x24" "$sim" --virtual-time --script "$out/lang.k730" \
        >"$out/display_$lang.txt"
    [ "$(grep -c . "$out/display_$lang.txt")" -ge 65 ] || fail "no display dump for $lang"
done
cmp -s "$out/display_French.txt" "$out/display_Spanish.txt" || fail "Spanish differs from French"
! cmp -s "$out/display_French.txt" "$out/display_German.txt" || fail "German looks like French"
cp "$out"/display_*.txt "$keep/"

for p in "$out"/window_*.png; do
    [ "$(identify -format '%k' "$p")" -gt 2 ] || fail "$p is blank"
done
echo "ok"
