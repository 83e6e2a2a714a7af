#!/usr/bin/env bash
# The instrument stays off until the right key is pressed, then runs its main
# loop: the start-up sequence takes its time before measuring begins, and the
# minute counters advance meanwhile. No page waits for a key.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
expect sim.running == 0
expect device.state == 0
press right
expect sim.running == 1
wait 1
expect device.state == 1
wait 60
expect device.operating_minutes == 1
expect device.sen_operating_minutes == 1
expect sec >= 61
wait 10
expect device.state == 6
expect device.errors == 0
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null
echo "ok: measuring after the start-up, one operating minute counted"
