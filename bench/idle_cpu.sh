#!/usr/bin/env bash
# CPU share of the simulator idling with the firmware running, for SECONDS
# (default 10): the GUI under a virtual X server, and headless.
# Usage: bench/idle_cpu.sh BUILD/k730sim [SECONDS]
set -euo pipefail
sim=$1
secs=${2:-10}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'press right\nwait %s\nquit\n' "$((secs + 1))" >"$dir/idle.k730"

measure() { # label, command...
    local label=$1
    shift
    local t0 t1
    t0=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$dir/time" "$@" >/dev/null 2>&1 </dev/null || true
    t1=$(date +%s.%N)
    read -r user sys <"$dir/time"
    awk -v l="$label" -v u="$user" -v s="$sys" -v a="$t0" -v b="$t1" \
        'BEGIN { printf "%-9s cpu %.2f s of %.2f s wall = %.1f %%\n", l, u+s, b-a, 100*(u+s)/(b-a) }'
}

measure headless "$sim" --headless --script "$dir/idle.k730"
measure gui xvfb-run -a "$sim" --script "$dir/idle.k730"
