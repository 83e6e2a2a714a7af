#!/usr/bin/env bash
# A pump session over TCP: the console sets the external supply to the pump's
# voltage, the client acts as the pump (variant-5 frames with CRC-CCITT),
# answers the registration and the heartbeat, reports a run and its end, and
# finally falls silent while pumping, which the supervisor logs as a time-out.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

# 1100 mV on the external supply input is the pump's code (6). The client
# runs the simulator in lockstep: every serve is simulated time.
rc=0
"$client" --pump --timeout 5000 --connect 20000 listen:0 \
    console "press right" \
    console "env uext 1100" \
    pump firmware=215 patch=3 serial=4711 type=3 charge=75 \
    serve 20000 \
    console "expect rv4.state == 2" \
    pump run=1 report=1000 serve 5000 \
    console "expect rv4.state == 3" \
    console "expect rv4.run_status == 1" \
    console "expect rv4.charge == 75" \
    pump run=0 serve 3000 \
    console "expect rv4.state == 2" \
    pump run=1 serve 3000 \
    pump silent=1 report=0 serve 8000 \
    console "expect rv4.state == 5" \
    console "expect rv4.error == 4" \
    -- "$sim" --log "$dir/log" \
    >"$dir/out" 2>&1 || rc=$?
cat "$dir/out"

# 4 would be a failed expectation of the simulator.
[ "$rc" -eq 0 ] || { echo "FAIL client exit $rc"; fail=1; }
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
