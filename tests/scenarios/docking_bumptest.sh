#!/usr/bin/env bash
# A bump test run by a docking station: the client acts as the station over
# TCP (object 71 telegrams), the instrument docks and shows its introduction,
# the station sends a CO test gas of 100 ppm and starts the test, and the
# console raises the gas on the CO sensor (alarms 30 and 60 ppm) while it
# runs. Telegram 22 then reports both alarm times inside the allowed 16 and
# 26 s. When the station falls silent the link drops within 5 s.
# The client runs the simulator in lockstep: every wait is simulated time.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# Phases of telegram 21: 1 ready for the bump test, 3 running, 4 finished.
rc=0
"$client" --timeout 5000 --connect 20000 listen:0 \
    console "press right" \
    await 71 u8:21 at=3 is=1 within=150000 \
    ds 2 s16:-1,s16:-1,s16:100,s16:-1,s16:-1 \
    ds 5 u8:50 \
    await 71 u8:21 at=3 is=3 within=5000 \
    sleep 2000 console "gas 2 100 30" \
    await 71 u8:21 at=3 is=4 within=60000 \
    dsread 22 \
    ds 5 u8:50 \
    sleep 7000 \
    console "expect ds.connected == 0" \
    console "expect ds.state == 0" \
    console "expect bumptest.status == 0" \
    console "wait 12" \
    console "expect device.state == 6" \
    -- "$sim" --log "$dir/log" \
    >"$dir/out" 2>&1 || rc=$?
cat "$dir/out"

# 3: the last telegram 5 was refused, as it must be; 4 would be a failed
# expectation of the simulator.
[ "$rc" -eq 3 ] || { echo "FAIL client exit $rc"; fail=1; }
grep -q '^  station: device status 7 phase 1$' "$dir/out" || {
    echo "FAIL the instrument did not dock and offer the bump test"
    fail=1
}
[ "$(grep -c '^obj 71 ack 0$' "$dir/out")" -eq 2 ] || { echo "FAIL telegrams 2 and 5"; fail=1; }
grep -q '^obj 255 data 1: 10$' "$dir/out" || { echo "FAIL telegram 5 after the test: no error 16"; fail=1; }
grep -q '^  bump test status 2$' "$dir/out" || { echo "FAIL bump test not finished"; fail=1; }
times=$(sed -n 's/^  sensor 2 alarm times \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\1 \2 \3/p' "$dir/out")
read -r t1 t2 t3 <<<"${times:-0 0 0}"
if ! [ "$t1" -ge 2 ] || ! [ "$t1" -le 16 ] || ! [ "$t2" -ge "$t1" ] || ! [ "$t2" -le 26 ] ||
    [ "$t3" -ne 0 ]; then
    echo "FAIL CO alarm times [$times]: wanted alarm 1 in 2..16 s, alarm 2 after it within 26 s"
    fail=1
fi
for line in 'Starte Bumptest, Txx = 50' 'BT_DONE: Bumptest OK' 'InsertIntoBTCalHistory (btcal=0)'; do
    grep -qF "$line" "$dir/log" || { echo "FAIL log: no [$line]"; fail=1; }
done
exit $fail
