#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a short
# while, starting from its seed inputs in fuzz/corpus/<target>/. A crash, a
# broken property, a leak or a hang fails the run; the input that did it is
# kept in the work folder (printed) to be saved as a regression input.
# Usage: scripts/fuzz-smoke.sh [SECONDS_PER_TARGET]   (default 60)
#   FUZZ_BUILD=dir (default build-fuzz), FUZZ_TARGETS="com ini ...", JOBS=n
#   FUZZ_SEED=n (default 1): a fixed seed makes a short run retrace the start
#   of a longer one made with the same seed, so CI repeats what was checked;
#   FUZZ_SEED=0 lets libFuzzer pick one for exploring.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-${FUZZ_SECONDS:-60}}
seed=${FUZZ_SEED:-1}
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}
targets=${FUZZ_TARGETS:-com ini mdf cmdline console}
case $build in /*) ;; *) build=$root/$build ;; esac

scripts/install-deps.sh
# clang and its runtime libraries (libFuzzer and the sanitizers).
missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" ||
        { "${sudo_cmd[@]}" apt-get update -q && \
          "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; }
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK730_FUZZ=ON \
    >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_all

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in $targets; do
    work=$build/fuzz-work/$t
    rm -rf "$work"
    mkdir -p "$work/corpus"
    cp fuzz/corpus/"$t"/* "$work/corpus/"
    echo "== fuzz_$t: ${seconds} s, seed $seed"
    rc=0
    # Standard output closed: the command line target prints usage texts.
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -seed="$seed" -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" \
        >"$work/log" 2>&1 || rc=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
    inputs=$(ls "$work/corpus" | wc -l)
    echo "   executions ${execs:-?}, coverage ${cov:-?} edges, ${ft:-?} features," \
        "corpus $inputs inputs, exit $rc"
    if [ "$rc" -ne 0 ]; then
        status=1
        tail -n 60 "$work/log"
        ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null || true
    fi
done
exit $status
