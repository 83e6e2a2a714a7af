#!/usr/bin/env bash
# PC software over a pseudo-terminal: the simulator makes one with -con pty and
# prints its path; the client opens that path as its serial port, one session
# after another.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0

printf 'press right\nwait 60\nquit\n' >"$dir/run.k730"
"$sim" --headless --script "$dir/run.k730" --log "$dir/log" -con pty \
    </dev/null >"$dir/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^Serial: ' "$dir/sim.out" && break; sleep 0.05; done
pty=$(sed -n 's|^Serial: pseudo-terminal \(/dev/.*\)$|\1|p' "$dir/sim.out")
[ -c "$pty" ] || { echo "no pseudo-terminal"; cat "$dir/sim.out"; exit 1; }

session() { "$client" --timeout 10000 "$pty" "$@"; }

session read 1 >"$dir/identity"
cat "$dir/identity"
grep -q '^obj 1 data 36: 4b 37 33 30 00' "$dir/identity" || { echo "FAIL object 1"; fail=1; }

# The internal record with byte 6 = 0x13: language 3 is unknown, so English; region 1.
session read 4 >"$dir/record"
hex=$(sed -n 's/^obj 4 data 126: //p' "$dir/record" | tr -d ' ')
[ ${#hex} -eq 252 ] || { echo "FAIL object 4 read"; cat "$dir/record"; exit 1; }
hex=${hex:0:12}13${hex:14}
session write 4 "hex:$hex" read 1 read 4 >"$dir/changed"
cat "$dir/changed"
grep -qx 'obj 4 ack 0' "$dir/changed" || { echo "FAIL object 4 write"; fail=1; }
grep -qx '  language 1 region 1' "$dir/changed" || { echo "FAIL language and region"; fail=1; }
exit $fail
