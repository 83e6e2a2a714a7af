#!/usr/bin/env bash
# Time-base interrupts per second of real time the firmware sees on the wall
# clock, over SECONDS (default 10), at --speed FACTOR (default 1): the target
# is 1440 x FACTOR. The simulator's count is asked twice through its console
# and each answer is timed as it arrives, so the figure is per real second.
# Usage: bench/timebase_rate.sh BUILD/k730sim [SECONDS] [FACTOR]
set -euo pipefail
sim=$1
secs=${2:-10}
speed=${3:-1}
coproc SIM { exec "$sim" --headless --speed "$speed" 2>/dev/null; }
ask() { # prints "count nanoseconds" as the answer arrives
    echo "get sim.interrupts" >&"${SIM[1]}"
    local line
    while read -r line <&"${SIM[0]}"; do
        if [[ $line == "sim.interrupts = "* ]]; then
            echo "${line#sim.interrupts = } $(date +%s%N)"
            return
        fi
    done
    echo "the simulator ended" >&2
    exit 1
}
echo "press right" >&"${SIM[1]}"
sleep 2 # past the start, measuring
read -r i0 t0 < <(ask)
sleep "$secs"
read -r i1 t1 < <(ask)
echo "quit" >&"${SIM[1]}"
wait "$SIM_PID" 2>/dev/null || true
awk -v i0="$i0" -v i1="$i1" -v t0="$t0" -v t1="$t1" -v f="$speed" 'BEGIN {
    s = (t1 - t0) / 1e9; r = (i1 - i0) / s; want = 1440 * f
    printf "interrupts: %d in %.3f s = %.1f per second at --speed %s (%.2f %% off %d)\n",
           i1 - i0, s, r, f, (r - want) * 100 / want, want }'
