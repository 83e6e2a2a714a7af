#!/usr/bin/env bash
# The host's start-up data date the sensors' calibrations a week back on any
# start date, so the built-in image reaches the monitor with no key: in
# virtual time on two dates long after the image's own calibrations fall due,
# and once on the wall clock with today's date. With "Do not modify internal
# data" ticked the image's own dates stand and the due pages wait for NEXT.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

cat >plain.k730 <<'SCRIPT'
autoshot on
press right
waitfor device.state == 6 120
expect sensors[1].state == 2
expect sensors[2].state == 2
expect sensors[3].state == 2
expect sensors[4].state == 2
quit
SCRIPT

# No page that waits for a key, and every sensor warms up in one unit of 5 s.
check_plain() {
    local log=$1
    grep -q 'CheckIntervals: type=0, overdue=0' "$log"
    [ "$(grep -c '^New state for Sensor [1-4]: warm-up: 5 seconds$' "$log")" -eq 4 ]
    if ls Shot_*_auto_StartupCalibrationNeeded.png >/dev/null 2>&1; then
        echo "calibration page shown ($log)"
        exit 1
    fi
    rm -f Shot_*.png
}

for start in 2026-12-13T10:00:00 2031-06-01T10:00:00; do
    "$sim" --headless --virtual-time --start-time "$start" --script plain.k730 \
        --log "virtual-$start.log" </dev/null >/dev/null
    check_plain "virtual-$start.log"
done
"$sim" --headless --script plain.k730 --log wall.log </dev/null >/dev/null
check_plain wall.log

# Switched off and on within the run, the next start finds the same dates
# again rather than the image's own, and reaches the monitor with no key.
cat >cycle.k730 <<'SCRIPT'
press right
waitfor device.state == 6 120
power-cycle 5
waitfor device.state == 6 120
expect power.cycles == 1
quit
SCRIPT
"$sim" --headless --virtual-time --start-time 2031-06-01T10:00:00 --script cycle.k730 \
    --log cycle.log </dev/null >/dev/null
[ "$(grep -c 'CheckIntervals: type=0, overdue=0' cycle.log)" -eq 2 ]
[ "$(grep -c '^New state for Sensor [1-4]: warm-up: 5 seconds$' cycle.log)" -eq 8 ]

# The box ticked: four "CALIBRATION needed!" pages and the overdue calibration
# keep the start-up waiting until NEXT is given five times.
cat >kept.k730 <<'SCRIPT'
debug-actions keep-internal on
autoshot on
press right
wait 120
expect device.state == 1
press middle
wait 5
press middle
wait 5
press middle
wait 5
press middle
wait 5
expect device.state == 1
press middle
waitfor device.state == 6 30
quit
SCRIPT
"$sim" --headless --virtual-time --start-time 2026-12-13T10:00:00 --script kept.k730 \
    --log kept.log </dev/null >/dev/null
ls Shot_*_auto_StartupCalibrationNeeded.png >/dev/null
grep -q 'CheckIntervals: type=1, overdue=1' kept.log
grep -q '^New state for Sensor 2: warm-up: 60 seconds$' kept.log
echo "ok: monitor without a key on every start date; the kept image's due pages wait"
