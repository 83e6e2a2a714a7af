#!/usr/bin/env bash
# Opens the inspector window, types a command into it with the keyboard and
# checks that the window ran it: the output in its text, the line kept in the
# field; the return button runs it again.
#   gui_inspector.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The typing happens during the long wait; the window is read afterwards.
cat >"$out/run.k730" <<'SCRIPT'
show inspector
wait 10
inspector-window
quit
SCRIPT

xvfb-run -a -s "-screen 0 800x900x24" bash -c '
    set -e
    sim=$1 fake=$2 out=$3
    "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" &
    pid=$!
    "$fake" Inspector wait sleep 1000 focus type "gt 1" key-down Return key-up Return \
        sleep 300 down 437 382 up 437 382
    wait $pid
' _ "$sim" "$fake" "$out"

cat "$out/console.txt"
grep -qx 'input: gt 1' "$out/console.txt"
[ "$(grep -cx 'Gas table:' "$out/console.txt")" -eq 2 ]
grep -q '(sen #1)' "$out/console.txt"
echo "ok"
