#!/usr/bin/env bash
# hold and release keep keys down across other lines: held for 5 s and for
# 9 s, the right key does what press right 5000 and press right 9000 do (the
# switch-off countdown cancelled, then the instrument off), to the byte.
set -uo pipefail
source "$(dirname "$0")/../support/scenario_dir.sh"
run() { # name, the lines for 5 s, the lines for 9 s
    printf '%s\n' 'language uk' 'press right' 'waitfor device.state == 6 120' 'wait 5' \
        "$2" 'wait 1' 'expect device.state == 6' 'expect PORTD == 96' \
        "$3" 'wait 1' 'expect power.on == 0' 'dump' 'quit' >"$1.k730"
    "$sim" --headless --virtual-time --start-time 2025-12-10T10:00:00 --script "$1.k730" \
        --log "$1.log" </dev/null >"$1.out" 2>&1 || { echo "FAIL $1: rc=$? $(cat "$1.out")"; fail=1; }
}
run press 'press right 5000' 'press right 9000'
run hold $'hold right\nwait 5\nrelease' $'hold right\nwait 9\nrelease right'
cmp -s press.log hold.log || { echo "FAIL logs differ"; diff press.log hold.log | head; fail=1; }
cmp -s press.out hold.out || { echo "FAIL output differs"; fail=1; }
grep -qx 'Shutdown(0)' hold.log || { echo "FAIL not switched off"; fail=1; }

# A press while keys are held adds to them; release alone lets all go.
printf '%s\n' 'hold left' 'press middle 100' 'get sim.key_left' 'get sim.key_middle' \
    'hold right' 'release left' 'get sim.key_left' 'get sim.key_right' 'hold middle+left' \
    'release' 'get sim.key_left' 'get sim.key_middle' 'get sim.key_right' 'release up' >keys.k730
out=$("$sim" --headless --virtual-time --script keys.k730 </dev/null 2>&1); rc=$?
want=$'sim.key_left = 1\nsim.key_middle = 0\nsim.key_left = 0\nsim.key_right = 1
sim.key_left = 0\nsim.key_middle = 0\nsim.key_right = 0
keys.k730:14: Usage: release [KEYS]   (KEYS: left, middle, right, joined with +; none: all)'
[ "$rc" = 1 ] && [ "$out" = "$want" ] || { echo "FAIL keys: rc=$rc [$out]"; fail=1; }
exit $fail
