#!/usr/bin/env bash
# Power-on in a charger: the instrument shows the charging screen (device
# state 10) instead of starting. Taken out of the charger it gives 7 s of
# grace once the removal is certain (seven readings), then switches off.
# Plugged in again while measuring, it switches off to charge: the charger
# holds the power and the firmware resets itself into the charging screen.
# On a strong supply (a docking cradle) the right key leaves the charging
# screen and the start-up goes on to the monitor.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
cat >off.k730 <<'SCRIPT'
language uk
env uext 100
env charger on
press right
wait 10
expect device.state == 10
expect sim.bl_color == 3
shot charging.png
env charger off
wait 6
expect device.state == 10
wait 10
expect power.on == 0
quit
SCRIPT
"$sim" --headless --virtual-time --script off.k730 \
    --log log1 </dev/null
grep -qx 'Charging, mode 2' log1
grep -qx 'Charging ends: off' log1
grep -qx 'Shutdown(1)' log1
grep -qx 'Power off' log1
[ -s charging.png ]

cat >reset.k730 <<'SCRIPT'
language uk
env uext 100
press right
waitfor device.state == 6 120
wait 15
env charger on
waitfor power.cycles == 1 60
expect power.on == 1
waitfor device.state == 10 30
quit
SCRIPT
"$sim" --headless --virtual-time --start-time 2025-12-10T10:00:00 --script reset.k730 \
    --log log3 </dev/null
grep -qx 'Shutdown(2)' log3
grep -qx 'Reset: the firmware starts again' log3
if grep -qx 'Power off' log3; then
    echo "FAIL the charger did not hold the power through the reset"
    exit 1
fi

cat >on.k730 <<'SCRIPT'
language uk
env uext 2500
env charger on
press right
wait 10
expect device.state == 10
press right
wait 2
expect device.state == 1
env charger off
wait 70
expect device.state == 6
quit
SCRIPT
"$sim" --headless --virtual-time --script on.k730 \
    --log log2 </dev/null
grep -qx 'Charging, mode 1' log2
grep -qx 'Charging ends: on' log2
echo "ok: charging at power-on, off when taken out, reset into charging, on by the key on a cradle"
