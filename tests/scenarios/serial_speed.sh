#!/usr/bin/env bash
# --speed: the wall clock runs FACTOR times real time. The firmware still sees
# 1440 time-base interrupts per simulated second, the console's waits are
# simulated time, and PC software on the serial line is answered as before.
# (The real-time rate itself is measured by bench/timebase_rate.sh.)
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }

printf 'press right\nwait 1\nget sim.interrupts\nwait 60\nget sim.interrupts\nquit\n' >"$dir/run.k730"
"$sim" --headless --speed 20 --script "$dir/run.k730" -con listen:0 </dev/null \
    >"$dir/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^Serial: ' "$dir/sim.out" && break; sleep 0.05; done
port=$(sed -n 's/^Serial: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/sim.out")
[ -n "$port" ] || { cat "$dir/sim.out"; exit 1; }
"$client" --timeout 2000 "127.0.0.1:$port" sleep 300 read 1 read 30 >"$dir/client.out" 2>&1 ||
    say_fail "client exit $?"
wait "$sim_pid" || say_fail "simulator exit $?"
sim_pid=
cat "$dir/sim.out" "$dir/client.out"
grep -q '^obj 1 data 36: 4b 37 33 30 ' "$dir/client.out" || say_fail "object 1"
grep -q '^obj 30 data 88: ' "$dir/client.out" || say_fail "object 30"
mapfile -t n < <(sed -n 's/^sim.interrupts = //p' "$dir/sim.out")
ticks=$((n[1] - n[0]))
# A simulated minute, give or take one catch-up; a loaded host may drop a little.
[ "$ticks" -le $((60 * 1440 * 101 / 100)) ] && [ "$ticks" -ge $((60 * 1440 * 9 / 10)) ] ||
    say_fail "$ticks interrupts in 60 simulated seconds, wanted 86400"

# Virtual time has no real pace: the factor is refused with a word.
printf 'quit\n' | "$sim" --headless --virtual-time --speed 10 >"$dir/virtual.out" 2>&1
grep -qx -- '--speed applies to the wall clock; virtual time runs as fast as the host allows' \
    "$dir/virtual.out" || say_fail "no word on --speed in virtual time"
exit $fail
