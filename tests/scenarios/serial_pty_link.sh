#!/usr/bin/env bash
# A fixed port name for PC software: -con pty:PATH makes a symbolic link PATH
# to the pseudo-terminal, pyserial opens PATH and reads object 1, and the link
# is gone when the simulator has ended. A PATH that is not our link is refused
# and left alone.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }
port=$dir/k730port

printf 'press right\nwait 6\nquit\n' >"$dir/run.k730"
"$sim" --headless --script "$dir/run.k730" --log "$dir/log" -con "pty:$port" \
    </dev/null >"$dir/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^Serial: ' "$dir/sim.out" && break; sleep 0.05; done
cat "$dir/sim.out"
grep -qE "^Serial: pseudo-terminal /dev/pts/[0-9]+, linked as $port\$" "$dir/sim.out" ||
    say_fail "no link named at start"
[ -L "$port" ] || say_fail "no link at $port"

# The request is object 1, read, no data: ORN3, 1, 0x00, 0, check bytes.
/usr/bin/python3 - "$port" >"$dir/py.out" 2>&1 <<'PY' || say_fail "pyserial: $(cat "$dir/py.out")"
import sys, time
import serial

with serial.Serial(sys.argv[1], 38400, timeout=0.2) as line:
    reply = b""
    deadline = time.monotonic() + 15
    while len(reply) < 45 and time.monotonic() < deadline:
        if not reply:
            line.write(bytes.fromhex("4f524e3301000030 62".replace(" ", "")))
        reply += line.read(45 - len(reply))
    print(reply.hex())
    assert reply[:7] == b"ORN3\x01\xc0\x24", reply.hex()
    assert reply[7:12] == b"K730\x00", reply.hex()
PY
cat "$dir/py.out"

rc=0
wait "$sim_pid" || rc=$?
sim_pid=
[ "$rc" -eq 0 ] || say_fail "simulator exit $rc"
[ ! -e "$port" ] && [ ! -L "$port" ] || say_fail "link still there after exit"

# Something that is not our link stays as it is.
echo "mine" >"$port"
printf 'quit\n' | "$sim" --headless --virtual-time -con "pty:$port" >"$dir/taken.out" 2>&1 ||
    say_fail "simulator with a taken path: exit $?"
grep -qx "Serial: cannot open pty:$port: the path exists and is not our link to a pseudo-terminal; remove it or choose another" \
    "$dir/taken.out" || say_fail "message: $(cat "$dir/taken.out")"
[ "$(cat "$port")" = mine ] || say_fail "the file was changed"
exit $fail
