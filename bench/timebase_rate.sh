#!/usr/bin/env bash
# Interrupts per second of wall time the firmware sees, over SECONDS (default 10).
# Usage: bench/timebase_rate.sh BUILD/k730sim [SECONDS]
set -euo pipefail
sim=$1
secs=${2:-10}
out=$(printf 'press right\nwait 1\nget sim.interrupts\nget sim.time_ms\nwait %s\nget sim.interrupts\nget sim.time_ms\nquit\n' "$secs" |
    "$sim" --headless 2>/dev/null)
awk '/sim.interrupts/ {i[n1++]=$3} /sim.time_ms/ {t[n2++]=$3}
     END { r = (i[1]-i[0]) / ((t[1]-t[0]) / 1000.0);
           printf "interrupts: %d in %.3f s = %.1f per second (%.2f %% off 1440)\n",
                  i[1]-i[0], (t[1]-t[0])/1000.0, r, (r-1440)/14.4 }' <<<"$out"
