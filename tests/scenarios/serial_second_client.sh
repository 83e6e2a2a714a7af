#!/usr/bin/env bash
# -con listen:PORT serves one TCP client: a second one is closed at once, and
# the simulator names its address on the console and in the log, while the
# first is answered as before.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }

printf 'press right\nwait 8\nquit\n' >"$dir/run.k730"
"$sim" --headless --script "$dir/run.k730" --log "$dir/log" -con listen:0 \
    </dev/null >"$dir/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^Serial: ' "$dir/sim.out" && break; sleep 0.05; done
port=$(sed -n 's/^Serial: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/sim.out")
[ -n "$port" ] || { cat "$dir/sim.out"; exit 1; }

/usr/bin/python3 - "$port" >"$dir/py.out" 2>&1 <<'PY' || say_fail "clients: $(cat "$dir/py.out")"
import socket, sys, time

port = int(sys.argv[1])
first = socket.create_connection(("127.0.0.1", port))
first.sendall(bytes.fromhex("4f524e330100003062"))  # read object 1
time.sleep(0.3)
second = socket.create_connection(("127.0.0.1", port))
second.settimeout(3)
try:
    closed = second.recv(1) == b""
except ConnectionResetError:
    closed = True
print("first %d second %d closed %s" % (first.getsockname()[1], second.getsockname()[1], closed))
assert closed, "the second client was not closed"
first.settimeout(0.2)
reply, deadline = b"", time.monotonic() + 6
while len(reply) < 45 and time.monotonic() < deadline:
    try:
        reply += first.recv(64)
    except socket.timeout:
        if not reply:
            first.sendall(bytes.fromhex("4f524e330100003062"))
assert reply[:7] == b"ORN3\x01\xc0\x24", reply.hex()
PY
cat "$dir/py.out"
wait "$sim_pid" || say_fail "simulator exit $?"
sim_pid=
cat "$dir/sim.out"
read -r _ first _ second _ < <(sed -n 's/^first \([0-9]*\) second \([0-9]*\).*/x \1 y \2 z/p' "$dir/py.out")
closed="Serial: client 127.0.0.1:$second closed: another client is connected (listen:$port serves one at a time)"
grep -qxF "$closed" "$dir/sim.out" || say_fail "no console message naming the second client"
grep -qxF "$closed" "$dir/log" || say_fail "no log line naming the second client"
grep -qx "Serial: client 127.0.0.1:$first connected" "$dir/log" || say_fail "first client not logged"
exit $fail
