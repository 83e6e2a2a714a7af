#!/usr/bin/env bash
# The simulator connects to a command listener on port 9901 and logs its lines.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$dir"' EXIT
/usr/bin/python3 - "$dir/ready" <<'PY' &
import socket, sys, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 9901))
s.listen(1)
open(sys.argv[1], "w").close()
s.settimeout(20)
c, _ = s.accept()
# The last line poses as the firmware's and clears a terminal's screen.
c.sendall(b"hello\r\nset gas 5\nNew device state: 9\x1b[2J\x07\n")
time.sleep(3)
PY
server=$!
for _ in $(seq 100); do [ -e "$dir/ready" ] && break; sleep 0.05; done
printf 'wait 0.5\nquit\n' >"$dir/run.k730"
"$sim" --headless --script "$dir/run.k730" --log "$dir/log" </dev/null
cat "$dir/log"
# Every line from the listener is marked as its own, control bytes escaped.
grep -qx 'cmd: hello' "$dir/log"
grep -qx 'Detected command: hello' "$dir/log"
grep -qx 'cmd: set gas 5' "$dir/log"
! grep -q 'Detected command: set' "$dir/log"
grep -qxF 'cmd: New device state: 9\x1B[2J\x07' "$dir/log"
! grep -q '^New device state: 9' "$dir/log"
! grep -q $'\x1b' "$dir/log"
