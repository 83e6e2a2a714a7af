#!/usr/bin/env bash
# The PC client running the simulator in lockstep: its waits are simulated
# time to the millisecond, the simulator's console output comes through, and
# a failed expectation, a simulator that cannot start or a console step
# without a simulator end the run with their own exit codes.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
expect_rc() { # what, wanted, got
    [ "$2" -eq "$3" ] || { echo "FAIL $1: exit $3, wanted $2"; fail=1; }
}

# Object 1 while the instrument starts; the clock moves by the sleeps only.
rc=0
"$client" listen:0 console "press right" console "get sim.time_ms" sleep 5000 \
    console "get sim.time_ms" read 1 console "waitfor device.state == 6 120" \
    console "expect device.state == 6" -- "$sim" --log "$dir/log" >"$dir/out" 2>&1 || rc=$?
cat "$dir/out"
expect_rc "a run that succeeds" 0 "$rc"
mapfile -t times < <(sed -n 's/^sim: sim\.time_ms = \([0-9]*\)$/\1/p' "$dir/out")
if [ "${#times[@]}" -ne 2 ] || [ $((times[1] - times[0])) -ne 5000 ]; then
    echo "FAIL sleep 5000 moved the clock from ${times[0]:-?} to ${times[1]:-?}"
    fail=1
fi
grep -q '^obj 1 data 36: 4b 37 33 30 ' "$dir/out" || { echo "FAIL no reply to read 1"; fail=1; }
grep -qE '^sim: Serial: connected to 127\.0\.0\.1:[0-9]+$' "$dir/out" ||
    { echo "FAIL the simulator was not told to connect"; fail=1; }

# A failed expectation ends the simulator; the client says so and exits 4.
rc=0
"$client" listen:0 console "press right" console "expect device.state == 99" sleep 1000 \
    -- "$sim" >"$dir/out" 2>&1 || rc=$?
cat "$dir/out"
expect_rc "a failed expectation" 4 "$rc"
grep -q '^sim: stdin:[0-9]*: Expectation failed: device.state == 99 (actual value [0-9]*)$' "$dir/out" ||
    { echo "FAIL the simulator's message did not come through"; fail=1; }
grep -q '^k730com: the simulator ended (exit code 1) after 300 ms of simulated time$' \
    "$dir/out" || { echo "FAIL no word on the simulator's end"; fail=1; }

rc=0
"$client" listen:0 sleep 10 -- "$dir/no-such-simulator" >"$dir/out" 2>&1 || rc=$?
expect_rc "a simulator that cannot start" 4 "$rc"
grep -q "^k730com: cannot start $dir/no-such-simulator: No such file or directory$" \
    "$dir/out" || { echo "FAIL message: $(cat "$dir/out")"; fail=1; }

for args in 'listen:0 console wait' 'listen:0 sleep 10 --'; do
    rc=0
    # shellcheck disable=SC2086
    "$client" $args >"$dir/out" 2>&1 || rc=$?
    expect_rc "[$args]" 2 "$rc"
    grep -qE '^k730com: (console needs a simulator after --|no simulator given after --)$' \
        "$dir/out" || { echo "FAIL [$args] message: $(head -1 "$dir/out")"; fail=1; }
done
exit $fail
