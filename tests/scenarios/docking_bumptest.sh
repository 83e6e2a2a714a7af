#!/usr/bin/env bash
# A bump test run by a docking station: the client acts as the station over
# TCP (object 71 telegrams), the instrument docks and shows its introduction,
# the station sends a CO test gas of 100 ppm and starts the test, and the
# console raises the gas on the CO sensor (alarms 30 and 60 ppm) while it
# runs. Telegram 22 then reports both alarm times inside the allowed 16 and
# 26 s. When the station falls silent the link drops within 5 s.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
client_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail=0

# Phases of telegram 21: 1 ready for the bump test, 3 running, 4 finished.
"$client" --timeout 5000 --connect 20000 listen:0 \
    await 71 u8:21 at=3 is=1 within=150000 \
    ds 2 s16:-1,s16:-1,s16:100,s16:-1,s16:-1 \
    ds 5 u8:50 \
    await 71 u8:21 at=3 is=3 within=5000 \
    await 71 u8:21 at=3 is=4 within=60000 \
    dsread 22 \
    ds 5 u8:50 \
    >"$dir/out" 2>"$dir/err" &
client_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$dir/out" && break; sleep 0.05; done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/out")
[ -n "$port" ] || { echo "client did not listen"; cat "$dir/err"; exit 1; }

# The console takes its lines from a pipe, so the gas rises once the test runs.
mkfifo "$dir/console"
# A date within the built-in image's calibration intervals: no start-up page
# waits for a key.
"$sim" --headless --start-time 2025-12-10T08:00:00 --log "$dir/log" -con "127.0.0.1:$port" <"$dir/console" \
    >"$dir/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$dir/console"
echo "press right" >&3

started=0
for _ in $(seq 2400); do
    if grep -q '^  station: device status 7 phase 3$' "$dir/out"; then
        started=1
        break
    fi
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$started" = 1 ]; then
    sleep 2
    echo "gas 2 100 30" >&3 # 0 to 100 ppm within 3 s
fi
rc=0
wait "$client_pid" || rc=$?
client_pid=
cat "$dir/out" "$dir/err"

# Silent station: within 5 s the link is down, the bump test status cleared.
printf 'wait 7\nexpect ds.connected == 0\nexpect ds.state == 0\nexpect bumptest.status == 0\n' >&3
printf 'wait 12\nexpect device.state == 6\nquit\n' >&3
exec 3>&-
sim_rc=0
wait "$sim_pid" || sim_rc=$?
sim_pid=
cat "$dir/sim.out"

# 3: the last telegram 5 was refused, as it must be.
[ "$rc" -eq 3 ] || { echo "FAIL client exit $rc"; fail=1; }
[ "$sim_rc" -eq 0 ] || { echo "FAIL simulator exit $sim_rc (an expectation failed)"; fail=1; }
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
