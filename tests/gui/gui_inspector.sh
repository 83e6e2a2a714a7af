#!/usr/bin/env bash
# Opens the inspector window, types commands into it with the keyboard and
# checks that the window ran them: the inspector's own (gt), the console's
# (get, env, help) and an unknown word; the return button runs a line again,
# and the up key brings back an older line.
#   gui_inspector.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The typing happens during the long wait; the window is read afterwards.
cat >"$out/run.k730" <<'SCRIPT'
show inspector
wait 15
inspector-window
quit
SCRIPT

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -e
    sim=$1 fake=$2 out=$3
    "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" &
    pid=$!
    run() { "$fake" Inspector type "$1" key Return sleep 300; }
    # The Run button sits right of the field, at (437, 382) in the window.
    "$fake" Inspector wait sleep 1000 focus
    run "gt 1"
    "$fake" Inspector click 437 382 sleep 300
    run "get sec"
    run "env"
    run "help"
    run "nosuchword"
    # Up four times: nosuchword, help, env, get sec.
    "$fake" Inspector key Up key Up key Up key Up key Return
    wait $pid
' _ "$sim" "$fake" "$out"

c=$out/console.txt
fail() {
    echo "FAIL: $*"
    cat "$c"
    exit 1
}
grep -qx 'input: get sec' "$c" || fail "the up key did not bring back get sec"
[ "$(grep -cx 'Gas table:' "$c")" -eq 2 ] || fail "gt 1 not run twice"
grep -q '(sen #1)' "$c" || fail "no gas table row"
[ "$(grep -cE '^sec = [0-9]+$' "$c")" -eq 2 ] || fail "get sec not run twice"
grep -qx 'ubat 3000' "$c" || fail "env printed nothing"
grep -q '^  press KEYS' "$c" || fail "help lists no console command"
grep -qx 'Unknown command: nosuchword' "$c" || fail "unknown word not reported"
grep -qx '> env' "$c" || fail "the lines run are not shown"
echo "ok"
