#!/usr/bin/env bash
# Starts the simulator with its window on a virtual X server, runs a script in
# it, and takes a screenshot of the screen while it runs.
set -euo pipefail
sim=$1
here=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
    set -e
    "$1" --script "$2/gui_smoke.k730" --log "$3/sim.log" &
    pid=$!
    sleep 1.5
    xwd -root -silent > "$3/screen.xwd"
    wait $pid
' _ "$sim" "$here" "$out"
grep -qx 'New device state: 6' "$out/sim.log"
convert "xwd:$out/screen.xwd" "$out/screen.png"
# The window must have drawn something: more than one colour on the screen.
colours=$(convert "$out/screen.png" -format '%k' info:)
echo "screenshot colours: $colours"
[ "$colours" -gt 1 ]
