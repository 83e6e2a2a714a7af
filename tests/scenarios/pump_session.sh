#!/usr/bin/env bash
# A pump session over TCP: the console sets the external supply to the pump's
# voltage, the client acts as the pump (variant-5 frames with CRC-CCITT),
# answers the registration and the heartbeat, reports a run and its end, and
# finally falls silent while pumping, which the supervisor logs as a time-out.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
client_pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
fail=0

"$client" --pump --timeout 5000 --connect 20000 listen:0 \
    pump firmware=215 patch=3 serial=4711 type=3 charge=75 \
    serve 20000 \
    pump run=1 report=1000 serve 5000 \
    pump run=0 serve 3000 \
    pump run=1 serve 3000 \
    pump silent=1 report=0 serve 8000 \
    >"$dir/out" 2>"$dir/err" &
client_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$dir/out" && break; sleep 0.05; done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/out")
[ -n "$port" ] || { echo "client did not listen"; cat "$dir/err"; exit 1; }

mkfifo "$dir/console"
"$sim" --headless --log "$dir/log" -con "127.0.0.1:$port" <"$dir/console" \
    >"$dir/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$dir/console"
# 1100 mV on the external supply input is the pump's code (6).
printf 'press right\nenv uext 1100\n' >&3

# Waits until the client's output has `count` lines matching `pattern`.
wait_for() { # pattern count
    for _ in $(seq 300); do
        [ "$(grep -c -- "$1" "$dir/out" || true)" -ge "$2" ] && return 0
        kill -0 "$client_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
if wait_for '^pump: register$' 1; then
    sleep 1
    printf 'expect rv4.state == 2\n' >&3
fi
if wait_for '^pump: run report run=1' 2; then
    sleep 0.5
    printf 'expect rv4.state == 3\nexpect rv4.run_status == 1\nexpect rv4.charge == 75\n' >&3
fi
if wait_for '^pump: run report run=0' 2; then
    sleep 0.5
    printf 'expect rv4.state == 2\n' >&3
fi
rc=0
wait "$client_pid" || rc=$?
client_pid=
printf 'expect rv4.state == 5\nexpect rv4.error == 4\nquit\n' >&3
exec 3>&-
sim_rc=0
wait "$sim_pid" || sim_rc=$?
sim_pid=
cat "$dir/out" "$dir/err" "$dir/sim.out"

[ "$rc" -eq 0 ] || { echo "FAIL client exit $rc"; fail=1; }
[ "$sim_rc" -eq 0 ] || { echo "FAIL simulator exit $sim_rc (an expectation failed)"; fail=1; }
# Registration in order: identification, information, status, register.
first=$(grep -E '^pump: (request|register)' "$dir/out" | head -4 | xargs)
[ "$first" = "pump: request 81 pump: request 140 pump: request 141 pump: register" ] || {
    echo "FAIL registration [$first]"
    fail=1
}
heartbeats=$(sed -n '/^pump: register$/,/^pump: run report/p' "$dir/out" | grep -c '^pump: request 141$' || true)
[ "$heartbeats" -ge 2 ] || { echo "FAIL heartbeat: $heartbeats status requests while idle"; fail=1; }
for line in 'Pumpe anhand von Uext erkannt' 'Pump: Switched to state IDLE' \
    'Pump: Switched to state PUMPING' 'Aktive Pumpe: deaktiviert' \
    'Pump_Supervisor: Requesting status' 'Request for 141 REPEAT' 'Aktive Pumpe: Timeout' \
    'Pump: Switched to state ERROR'; do
    grep -qF "$line" "$dir/log" || { echo "FAIL log: no [$line]"; fail=1; }
done
exit $fail
