#!/usr/bin/env bash
# CO above alarm 2 while the main menu is open: horn, LEDs and backlight alarm
# at once and the menu stays open; STEL and TWA go on counting, so after two
# minutes in the menu they equal those of a run that stayed on the monitor.
# The alarm latched in the menu waits on the monitor for the middle key.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# One timeline for both runs: $1 opens the menu (or waits as long), $2 keeps
# it open (or waits as long).
timeline() {
    cat <<EOF
press right
waitfor device.state == 6 120
wait 5
gas ec2 100
$1
waitfor gas.readout[2] >= 60 30
waitfor gas.status[2].al2 == 1 2
waitfor mon.alarm_type == 4 2
waitfor horn_sound == 9 2
waitfor led.a == 1 2
waitfor bl_color == 3 2
get device.state
get screen_no
EOF
    # Two minutes, with a key now and then so that the menu does not time out.
    for _ in 1 2 3 4; do
        echo "wait 29.85"
        echo "$2"
    done
    echo "get device.state"
    echo "get gas.stel[2]"
    echo "get gas.twa[2]"
    echo "get twasum[2]"
}

{
    timeline "press middle 3300" "press left 150"
    cat <<'EOF'
expect device.state == 7
expect screen_no == 1
# Gas gone: level 2 stays latched in the menu and on the monitor after it.
gas ec2 0
waitfor gas.readout[2] == 0 60
expect gas.status[2].al2 == 1
expect device.state == 7
press right 150
wait 0.5
expect device.state == 6
expect gas.status[2].al2 == 1
expect mon.alarm_type == 4
waitfor horn_sound == 9 3
press middle 150
wait 1
expect gas.status[2] == 0
expect mon.alarm_type == 0
quit
EOF
} >"$dir/menu.k730"
{
    timeline "wait 3.3" "wait 0.15"
    echo "expect device.state == 6"
    echo "quit"
} >"$dir/monitor.k730"

"$sim" --headless --virtual-time --script "$dir/menu.k730" </dev/null >"$dir/menu.out"
"$sim" --headless --virtual-time --script "$dir/monitor.k730" </dev/null >"$dir/monitor.out"

value() { awk -v n="$2" '$1 == n { v = $3 } END { print v }' "$1"; }
# In the menu the alarm came while the menu stayed open.
grep -qx 'device.state = 7' "$dir/menu.out"
grep -qx 'screen_no = 1' "$dir/menu.out"

stel_menu=$(value "$dir/menu.out" 'gas.stel[2]')
stel_mon=$(value "$dir/monitor.out" 'gas.stel[2]')
twa_menu=$(value "$dir/menu.out" 'gas.twa[2]')
twa_mon=$(value "$dir/monitor.out" 'gas.twa[2]')
sum_menu=$(value "$dir/menu.out" 'twasum[2]')
sum_mon=$(value "$dir/monitor.out" 'twasum[2]')
echo "STEL $stel_menu (menu) / $stel_mon (monitor), TWA $twa_menu / $twa_mon," \
    "TWA sum $sum_menu / $sum_mon"
# Two minutes of 100 ppm make a STEL of about 13 ppm.
[ "$stel_mon" -ge 10 ]
# Equal within one display step (1 ppm); the TWA's sum within one second of
# reading, as its two minutes here are less than a display step.
[ $((stel_menu - stel_mon)) -le 1 ] && [ $((stel_mon - stel_menu)) -le 1 ]
[ $((twa_menu - twa_mon)) -le 1 ] && [ $((twa_mon - twa_menu)) -le 1 ]
[ $((sum_menu - sum_mon)) -le 100 ] && [ $((sum_mon - sum_menu)) -le 100 ]
echo "ok: alarm and exposure in the main menu"
