#!/usr/bin/env bash
# Switching off and on again with the mouse: a click on the right key
# switches on; held on the monitor through the switch-off countdown and let
# go, it switches off; a click switches on again, the firmware starting from
# its reset state. Then File/Power cycle does all of it once more. The clock
# is virtual, so the simulated seconds pass while the pointer holds the key.
#   gui_power_cycle.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cat >"$out/run.k730" <<'SCRIPT'
waitfor power.on == 1 100000
waitfor device.state == 6 600
wait 15
echo at the monitor
# The firmware drops its power-hold line (PORTD bit 6); the key still holds.
waitfor PORTD < 64 100000
expect power.on == 1
echo let go
waitfor power.on == 0 100000
echo switched off
expect power.cycles == 0
waitfor power.cycles == 1 100000
waitfor device.state == 6 600
echo on again
waitfor power.cycles == 2 100000
waitfor device.state == 6 600
echo cycled from the menu
quit
SCRIPT

xvfb-run -a -s "-screen 0 800x900x24" bash -c '
    set -e
    sim=$1 fake=$2 out=$3
    "$sim" --virtual-time --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" &
    pid=$!
    title=$("$fake" "K730 Simulator*" wait title)
    await() { # FILE TEXT: until the console printed TEXT (at most 60 s)
        for _ in $(seq 600); do
            grep -q "$2" "$1" && return 0
            # Ended: it may have printed the text just before.
            kill -0 $pid 2>/dev/null || { grep -q "$2" "$1" && return 0; break; }
            sleep 0.1
        done
        echo "FAIL: no \"$2\" in $1"
        cat "$out/console.txt"
        kill $pid 2>/dev/null
        exit 1
    }
    # The right key sits at (310, 25 + 236).
    "$fake" "$title" focus down 310 261 sleep 300 up 310 261
    await "$out/console.txt" "at the monitor"
    # Held until the firmware has switched off, then let go.
    "$fake" "$title" focus down 310 261
    await "$out/console.txt" "let go"
    "$fake" "$title" up 310 261
    await "$out/console.txt" "switched off"
    "$fake" "$title" focus down 310 261 sleep 300 up 310 261
    await "$out/console.txt" "on again"
    # File (at the left of the menu bar), then its third item.
    "$fake" "$title" down 20 12 up 20 12 sleep 500 down 60 78 up 60 78
    await "$out/console.txt" "cycled from the menu"
    wait $pid
' _ "$sim" "$fake" "$out"

fail() {
    echo "FAIL $*"
    cat "$out/console.txt"
    exit 1
}
grep -qx 'Shutdown(0)' "$out/sim.log" || fail "not switched off by the key"
[ "$(grep -c '^Power on$' "$out/sim.log")" -eq 2 ] || fail "two switch-ons after the first"
[ "$(grep -c '^New device state: 1$' "$out/sim.log")" -eq 3 ] || fail "three start-ups"
echo "ok: off and on with the mouse, and from the File menu"
