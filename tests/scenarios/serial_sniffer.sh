#!/usr/bin/env bash
# The serial sniffer: --serial-log and the console's serial-log write one line
# per frame with the simulated time, direction, variant, object, type, length,
# check value and bytes. A read of object 1 shows the request and the 36-byte
# reply, both with good check values.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }

"$client" listen:0 console "press right" console "waitfor device.state == 6 120" read 1 \
    console "serial-log off" console "serial-log $dir/second.txt" \
    raw 4142 sleep 200 read 3 console "serial-log" \
    -- "$sim" --serial-log "$dir/first.txt" >"$dir/out" 2>&1 || say_fail "client exit $?"
cat "$dir/out"
echo "-- first.txt"
cat "$dir/first.txt"
echo "-- second.txt"
cat "$dir/second.txt"

time='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}'
hex() { # N bytes of hex
    printf '( [0-9a-f]{2}){%d}' "$1"
}
grep -qE "^$time PC>K730 v3 obj 1 type 00 read len 0 check good \| 4f 52 4e 33 01 00 00$(hex 2)\$" \
    "$dir/first.txt" || say_fail "no request line for object 1"
grep -qE "^$time K730>PC v3 obj 1 type c0 data len 36 check good \| 4f 52 4e 33 01 c0 24$(hex 38)\$" \
    "$dir/first.txt" || say_fail "no reply line for object 1"
[ "$(wc -l <"$dir/first.txt")" -eq 2 ] || say_fail "first.txt: other lines"
grep -q '^sim: Serial log stopped: .*/first.txt$' "$dir/out" || say_fail "serial-log off"

grep -qE "^$time PC>K730 no frame len 2 \| 41 42\$" "$dir/second.txt" || say_fail "stray bytes"
grep -qE "^$time K730>PC v3 obj 3 type c0 data len 4 check good \|" "$dir/second.txt" ||
    say_fail "object 3 reply"
grep -qE '^sim: Serial log: .*/second.txt, 3 lines$' "$dir/out" || say_fail "serial-log status"

# A file that cannot be written is refused at start.
rc=0
"$sim" --headless --virtual-time --serial-log "$dir/no/such/dir/log.txt" </dev/null \
    >"$dir/bad" 2>&1 || rc=$?
[ "$rc" -eq 2 ] || say_fail "unwritable --serial-log: exit $rc"
grep -q "^--serial-log: Cannot open serial log $dir/no/such/dir/log.txt: No such file or directory$" \
    "$dir/bad" || say_fail "message: $(cat "$dir/bad")"
exit $fail
