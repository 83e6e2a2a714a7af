#!/usr/bin/env bash
# PC software over TCP: the test listens on a loopback port, the simulator
# connects to it with -con, and the client speaks the object protocol.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT
fail=0
check() { # what, pattern
    if ! grep -qE -- "$2" "$dir/out"; then
        echo "FAIL $1: no line matching [$2]"
        fail=1
    fi
}

t=1450000000 # 2025-12-12 09:46:40, seconds since 1980
"$client" --timeout 10000 --connect 20000 listen:0 \
    read 1 \
    write 3 u32:$t read 3 \
    read 30 \
    send 1 read check=bad recv \
    read 1 u8:0 \
    read 200 \
    write 99 zeros:250 \
    send 1 read send 3 read send 8 read recv 2 quiet 500 \
    send 99 0xe0 u32:5 quiet 300 read 99 \
    write 8 u16:366,u16:30 \
    >"$dir/out" 2>"$dir/err" &
client_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$dir/out" && break; sleep 0.05; done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$dir/out")
[ -n "$port" ] || { echo "client did not listen"; cat "$dir/err"; exit 1; }

printf 'press right\nwait 60\nquit\n' >"$dir/run.k730"
"$sim" --headless --script "$dir/run.k730" --log "$dir/log" -con "127.0.0.1:$port" \
    </dev/null >"$dir/sim.out" 2>&1 &
sim_pid=$!
rc=0
wait "$client_pid" || rc=$?
cat "$dir/out" "$dir/err"
# 3: error replies came back, as some steps ask for.
[ "$rc" -eq 3 ] || { echo "FAIL client exit $rc"; fail=1; }
grep -qx "Serial: connected to 127.0.0.1:$port" "$dir/sim.out" || { echo "FAIL -con"; fail=1; }

check "object 1" '^obj 1 data 36: 4b 37 33 30 00 58 01 '
check "object 3 write" '^obj 3 ack 0$'
now=$(sed -n 's/^  time \([0-9]*\) .*/\1/p' "$dir/out" | head -1)
if [ -z "$now" ] || [ "$now" -lt "$t" ] || [ "$now" -gt $((t + 10)) ]; then
    echo "FAIL object 3 read: [$now], wanted $t to $((t + 10))"
    fail=1
fi
check "object 30" '^obj 30 data 88:'
sensors=$(grep -cE '^  channel [1-5] gas [1-9]' "$dir/out" || true)
[ "$sensors" -eq 4 ] || { echo "FAIL object 30: $sensors sensor channels, wanted 4"; fail=1; }
check "object 30 battery" '^  channel 9 gas 248 unit 12 exponent -3 '
# Errors in the order sent: check 8, length 1, unknown 4, overflow 1.
errors=$(grep -E '^obj 255 ' "$dir/out" | sed 's/.*: //' | xargs)
[ "$errors" = "08 01 04 01 20" ] || { echo "FAIL error codes [$errors]"; fail=1; }
# Back to back: 1 and 3 answered, 8 dropped (quiet held); the echo left the cookie alone.
grep -A99 '^obj 255 data 1: 01' "$dir/out" | grep -E '^obj (1|3|8) ' | tail -2 >"$dir/pair"
[ "$(cut -d' ' -f2 "$dir/pair" | xargs)" = "1 3" ] || { echo "FAIL back to back"; fail=1; }
check "0x80 frame ignored" '^obj 99 data 4: 00 00 00 00$'
exit $fail
