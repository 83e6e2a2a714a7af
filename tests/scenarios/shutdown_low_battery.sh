#!/usr/bin/env bash
# A battery that runs empty while measuring: warning, empty, then the
# switch-off request after three measurements at or below 2099 mV. The
# instrument saves, goes to device state 0 with ten beeps and shows "O F F";
# the right key then switches it off. With a fresh battery it starts again.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
language uk
press right
wait 70
expect device.state == 6
expect bat.low_state == 0
env ubat 2050
# The warning holds the next measurement back for 20 s.
wait 30
expect bat.switch_off == 1
expect device.state == 0
expect PORTD == 96
press right
wait 3
expect power.on == 0
expect PORTD == 0
env ubat 3000
press right
waitfor device.state == 6 120
expect power.cycles == 1
expect bat.switch_off == 0
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" \
    --log "$dir/log" </dev/null
grep -qx 'Shutdown_LowBattery' "$dir/log"
grep -qx 'New device state: 0' "$dir/log"
grep -qx 'Power off' "$dir/log"
echo "ok: empty battery, O F F, switched off by the right key, on again"
