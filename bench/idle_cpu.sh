#!/usr/bin/env bash
# CPU share of the simulator idling with the wall clock while the firmware
# measures: the GUI under a virtual X server (target <= 5 % of one core), the
# GUI with the Trend window open (same target) and, for comparison, headless. The share is taken over SECONDS (default 10) once
# SETTLE seconds (default 5) have passed since the power key, so start-up work
# does not count.
# Usage: bench/idle_cpu.sh BUILD/k730sim [SECONDS] [SETTLE]
set -euo pipefail
sim=$1
secs=${2:-10}
settle=${3:-5}
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
printf 'press right\nwait %s\nquit\n' "$((secs + settle + 5))" >"$dir/idle.k730"
printf 'press right\nshow Trend\nwait %s\nquit\n' "$((secs + settle + 5))" >"$dir/trend.k730"
hz=$(getconf CLK_TCK)

cpu_ticks() { # utime + stime of a process, in clock ticks
    awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() { # label, target percent or -, command...
    local label=$1 target=$2
    shift 2
    rm -f "$dir/pid"
    # The wrapper shell writes the simulator's process id, then becomes it.
    "$@" sh -c 'echo $$ >"$0"; exec "$@"' "$dir/pid" "$sim" "${extra[@]}" \
        --script "$dir/$script" >/dev/null 2>&1 </dev/null &
    local runner=$!
    for _ in $(seq 200); do [ -s "$dir/pid" ] && break; sleep 0.05; done
    pid=$(cat "$dir/pid")
    sleep "$settle"
    local c0 t0 c1 t1
    c0=$(cpu_ticks "$pid") t0=$(date +%s.%N)
    sleep "$secs"
    c1=$(cpu_ticks "$pid") t1=$(date +%s.%N)
    kill "$pid" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    pid=
    awk -v l="$label" -v a="$c0" -v b="$c1" -v s="$t0" -v e="$t1" -v hz="$hz" -v tg="$target" 'BEGIN {
        cpu = (b - a) / hz; pct = 100 * cpu / (e - s)
        printf "idle %-8s cpu %.2f s of %.2f s wall while measuring = %.1f %% of one core", l, cpu, e - s, pct
        if (tg != "-") printf "; target <= %s %%: ratio %.2f", tg, (pct > 0 ? tg / pct : 99)
        printf "\n"
    }'
}

extra=()
script=idle.k730
measure gui 5 xvfb-run -a
script=trend.k730
measure gui+trend 5 xvfb-run -a
script=idle.k730
extra=(--headless)
measure headless -
