#!/usr/bin/env bash
# All benchmarks against one build directory; each prints its figure and the
# ratio to its target (ratio >= 1 meets it). Run by `make bench`.
# Usage: bench/run_all.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/run_all.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
sim=$build/k730sim
failed=0

run() { # title, command...
    echo "== $1"
    shift
    "$@" || { echo "   (failed: exit $?)"; failed=1; }
}

run "1. real-time factor, headless virtual time" bash "$here/realtime_factor.sh" "$sim"
run "2. idle CPU with the wall clock while measuring" bash "$here/idle_cpu.sh" "$sim"
run "3. serial throughput, logger read-back over TCP" "$build/bench/bench_serial" "$sim"
run "4. start-up to monitor in virtual time" python3 "$here/startup_time.py" "$sim"
run "5. display path" xvfb-run -a "$build/bench/bench_display"
run "6. power cycles: memory, determinism, time off" bash "$here/power_cycles.sh" "$sim"
run "   time base rate with the wall clock" bash "$here/timebase_rate.sh" "$sim" 5
run "6. time base rate at --speed 10" bash "$here/timebase_rate.sh" "$sim" 10 10
run "conversion routines (Google Benchmark)" "$build/bench/bench_cnv" --benchmark_min_time=0.05
exit $failed
