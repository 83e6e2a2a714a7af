#!/usr/bin/env bash
# Virtual time with a serial peer that does not pace the clock: the simulator
# says once that such a peer wants the wall clock or --speed. A peer in
# lockstep (k730com -- SIMULATOR) and the wall clock get no such line.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
client_pid=
trap '[ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }
notice='^Serial: a peer is connected in virtual time, .* run such peers with the wall clock, or --speed FACTOR$'

run_with_peer() { # output file, simulator options...
    local out=$1
    shift
    "$client" --connect 10000 listen:0 sleep 200 >"$dir/client.out" 2>&1 &
    client_pid=$!
    for _ in $(seq 100); do grep -q '^listening on' "$dir/client.out" && break; sleep 0.05; done
    local port
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/client.out")
    printf 'wait 0.5\nconnect 127.0.0.1:%s\nwait 0.5\nquit\n' "$port" >"$dir/run.k730"
    "$sim" --headless --script "$dir/run.k730" "$@" </dev/null >"$out" 2>&1 ||
        say_fail "simulator $* exit $?"
    wait "$client_pid" || true
    client_pid=
    cat "$out"
}

run_with_peer "$dir/virtual.out" --virtual-time
[ "$(grep -cE "$notice" "$dir/virtual.out")" -eq 1 ] || say_fail "virtual time: no notice, or more than one"
run_with_peer "$dir/wall.out"
! grep -qE "$notice" "$dir/wall.out" || say_fail "notice on the wall clock"

"$client" listen:0 console "press right" sleep 3000 read 1 -- "$sim" >"$dir/lockstep.out" 2>&1 ||
    say_fail "lockstep client exit $?"
grep -q '^obj 1 data 36: ' "$dir/lockstep.out" || say_fail "lockstep read"
! grep -qE "^sim: ${notice#^}" "$dir/lockstep.out" || say_fail "notice in lockstep"
exit $fail
