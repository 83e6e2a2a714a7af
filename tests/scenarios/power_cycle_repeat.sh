#!/usr/bin/env bash
# Fifty power cycles in one run, every tenth with the key, the others with
# power-cycle: each start goes from its first page to the monitor, and two
# runs write the same log byte for byte. (bench/power_cycles.sh measures the
# resident memory over the same cycles.)
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
    echo "press right"
    echo "waitfor device.state == 6 120"
    for i in $(seq 50); do
        if [ $((i % 10)) -eq 0 ]; then
            echo "wait 15"
            echo "press right 9000"
            echo "waitfor power.on == 0 30"
            echo "press right"
        else
            echo "power-cycle $((i % 3))"
        fi
        echo "waitfor device.state == 6 120"
        echo "expect power.cycles == $i"
    done
    echo "quit"
} >"$dir/run.k730"
for run in 1 2; do
    "$sim" --headless --virtual-time --script "$dir/run.k730" --log "$dir/run$run.log" \
        </dev/null >"$dir/out$run"
done
[ "$(grep -c '^Power on$' "$dir/run1.log")" -eq 50 ]
[ "$(grep -c '^New device state: 1$' "$dir/run1.log")" -eq 51 ]
[ "$(grep -c '^StopDevice$' "$dir/run1.log")" -eq 5 ]
cmp "$dir/run1.log" "$dir/run2.log"
cmp "$dir/out1" "$dir/out2"
echo "ok: 50 power cycles, two runs identical ($(wc -l <"$dir/run1.log") log lines)"
