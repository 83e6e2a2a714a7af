#!/usr/bin/env bash
# Real-time factor of headless virtual time: simulated seconds per wall second
# over the standard scenario (power-on, one hour of measuring with gas changes
# and the logger on). Best of RUNS (default 3) runs; target >= 1000, that is an
# eight-hour TWA run in under 30 s.
# Usage: bench/realtime_factor.sh BUILD/k730sim [RUNS]
set -euo pipefail
sim=$1
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

best_wall=
for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S' -o "$dir/time" \
        "$sim" --headless --virtual-time --script "$here/standard_hour.k730" \
        >"$dir/out" 2>"$dir/err" </dev/null
    read -r wall user sys <"$dir/time"
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
        best_wall=$wall best_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
    fi
done
interrupts=$(awk '/^sim.interrupts/ { print $3 }' "$dir/out")
state=$(awk '/^device.state/ { s = $3 } END { print s }' "$dir/out")
[ -n "$interrupts" ] || { echo "realtime: the scenario did not finish"; cat "$dir/err"; exit 1; }
awk -v n="$interrupts" -v w="$best_wall" -v c="$best_cpu" -v st="$state" 'BEGIN {
    sim = n / 1440.0; if (w < 0.01) w = 0.01; if (c < 0.01) c = 0.01
    rtf = sim / w
    printf "realtime: %.0f simulated s in %.2f s wall (%.2f s CPU): real-time factor %.0f " \
           "(%.0f by CPU time); target >= 1000: ratio %.2f\n", sim, w, c, rtf, sim / c, rtf / 1000
    printf "realtime: an eight-hour TWA run takes about %.1f s wall (target < 30 s); " \
           "device state at the end %s\n", 8 * 3600 / rtf, st
}'
