#!/usr/bin/env bash
# The firmware's second counter takes the clock chip's time at the minutely
# synchronisation and keeps agreeing with it afterwards.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# 1456826400 is 2026-03-01 10:00:00 in seconds since 1980.
cat >"$dir/run.k730" <<'SCRIPT'
press right
wait 1
expect clk.seconds >= 1456826400
expect clk.seconds <= 1456826402
get sec
get clk.seconds
wait 60
expect sec >= 1456826460
expect sec <= 1456826462
get sec
get clk.seconds
wait 240
get sec
get clk.seconds
quit
SCRIPT
"$sim" --headless --virtual-time --start-time 2026-03-01T10:00:00 --script "$dir/run.k730" \
    --log "$dir/log" </dev/null >"$dir/out"

# Pairs of (sec, clk.seconds) read at the same moment.
mapfile -t secs < <(sed -n 's/^sec = //p' "$dir/out")
mapfile -t chip < <(sed -n 's/^clk.seconds = //p' "$dir/out")
if [ "${#secs[@]}" -ne 3 ] || [ "${#chip[@]}" -ne 3 ]; then
    echo "expected three readings of each value:"
    cat "$dir/out"
    exit 1
fi
for i in 1 2; do
    diff=$((chip[i] - secs[i]))
    if [ "$diff" -lt -1 ] || [ "$diff" -gt 1 ]; then
        echo "reading $i: sec ${secs[i]} is not the chip's ${chip[i]}"
        exit 1
    fi
done
echo "ok: sec ${secs[1]} and ${secs[2]} agree with the chip after the synchronisation"
