#!/usr/bin/env bash
# The whole start-up of the built-in four-gas image, page by page: logo, self
# test with its three alarm sounds, user and location, the sensor map, the
# alarm levels and calibration dates, "ALL SENSORS READY", "ALARMS ACTIVE",
# then the monitor with four readings. The host's start-up data date the
# calibrations a week back and warm the sensors up in 5 s, so nothing is
# overdue and no warm-up page is left to show.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
cat >run.k730 <<'SCRIPT'
language uk
autoshot on
press right
wait 1
expect device.state == 1
waitfor device.state == 6 120
expect sensors[1].state == 2
expect sensors[2].state == 2
expect sensors[3].state == 2
expect sensors[4].state == 2
expect gas.readout[1] == 0
expect gas.readout[2] == 0
expect gas.readout[3] == 209
expect gas.readout[4] == 0
shot monitor.png
quit
SCRIPT
"$sim" --headless --virtual-time --script run.k730 \
    --log log </dev/null >out

# One picture per page, in the order of the sequence.
expected="Splash self_test_alarm1 self_test_alarm2 self_test_alarm3 LocPidTime
StartupSensorOverview StartupShowAlarms StartupShowCalDates StartupBTCal inspection
all_sensors_ready alarms_active"
n=0
for name in $expected; do
    f=$(printf 'Shot_%03d_auto_%s.png' "$n" "$name")
    [ -s "$f" ] || { echo "missing $f"; ls; exit 1; }
    n=$((n + 1))
done
[ -s monitor.png ]

# Sensors 1 to 4 were activated; sensor 0 (a second range of EC1) is not fitted.
[ "$(grep -c '^Sensor [1-4] activated$' log)" -eq 4 ]
if grep -q '^Sensor 0 ' log; then exit 1; fi
grep -q 'CheckIntervals: type=0, overdue=0' log
grep -qx 'New device state: 6' log
if [ -n "${K730_SHOT_DIR:-}" ]; then
    mkdir -p "$K730_SHOT_DIR"
    cp ./*.png "$K730_SHOT_DIR"/
fi
echo "ok: start-up pages and the monitor with four readings"
