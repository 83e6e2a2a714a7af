#!/usr/bin/env bash
# A zero and span calibration run by a docking station: the instrument docks,
# the middle key on its introduction chooses the calibration, a bump test
# start is refused there (error 16), the station zeroes the CO sensor in
# fresh air, then spans it with 100 ppm, which the console applies. The
# results come back with telegrams 23 and 24 and go into the history.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# Device status 7: docked. Phases: 2 ready for calibration, 6 zero done,
# 9 calibration finished. On the introduction the middle key chooses the
# calibration; the span gas comes once the span has been asked for. The
# client runs the simulator in lockstep (every wait is simulated time), from
# a date within the built-in image's calibration intervals, so no start-up
# page waits for a key.
rc=0
"$client" --timeout 5000 --connect 20000 listen:0 \
    console "press right" \
    await 71 u8:21 at=2 is=7 within=150000 every=300 \
    console "press middle" \
    await 71 u8:21 at=3 is=2 within=15000 \
    ds 5 u8:50 \
    ds 2 s16:-1,s16:-1,s16:0,s16:-1,s16:-1 \
    ds 6 \
    await 71 u8:21 at=3 is=6 within=60000 \
    dsread 23 0 \
    ds 2 s16:-1,s16:-1,s16:100,s16:-1,s16:-1 \
    ds 7 \
    console "gas 2 100 10" \
    await 71 u8:21 at=3 is=9 within=60000 \
    dsread 23 1 \
    dsread 24 1 \
    console "expect ds.state == 10" \
    -- "$sim" --log "$dir/log" \
    >"$dir/out" 2>&1 || rc=$?
cat "$dir/out"

# 3: the bump test start was refused, as it must be.
[ "$rc" -eq 3 ] || { echo "FAIL client exit $rc"; fail=1; }
grep -q '^obj 255 data 1: 10$' "$dir/out" || { echo "FAIL telegram 5 in state 3: no error 16"; fail=1; }
grep -q '^  zero results 0 0 1 0 0$' "$dir/out" || { echo "FAIL zero result of the CO sensor"; fail=1; }
grep -q '^  span results 0 0 1 0 0$' "$dir/out" || { echo "FAIL span result of the CO sensor"; fail=1; }
if ! grep -qE '^  span sensor 2 result 1 kind 1 values (8[0-9]|9[0-9]|1[01][0-9]|12[0-5]) (9[0-9]|10[0-9]|110)$' \
    "$dir/out"; then
    echo "FAIL telegram 24: CO span readings before and after"
    fail=1
fi
for line in '*DS* Start Zero' 'Sensor 2: Zero phase: Finish' 'Sensor 2: Cal phase: Finish' \
    'ZEROCAL_DONE: Kalibrierung OK' 'InsertIntoBTCalHistory (btcal=0)' \
    'InsertIntoBTCalHistory (btcal=1)' 'UpdateCalDate: tagging cal success for sensor 2'; do
    grep -qF "$line" "$dir/log" || { echo "FAIL log: no [$line]"; fail=1; }
done
exit $fail
