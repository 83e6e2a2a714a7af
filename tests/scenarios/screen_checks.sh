#!/usr/bin/env bash
# Checks on what the display shows: its text (screen, expect-text,
# expect-no-text, waitfor-text) and its dots against a reference picture
# (expect-shot, --update-shots).
set -uo pipefail
source "$(dirname "$0")/../support/scenario_dir.sh"
run() { # script text, extra options -> $out (stdout+stderr), $rc
    printf '%s\n' "$1" >s.k730
    shift
    out=$("$sim" --headless --virtual-time -uk "$@" --script s.k730 </dev/null 2>&1)
    rc=$?
}
check() { # name, rc wanted, text the output must hold
    if [ "$rc" != "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
        echo "FAIL $1: rc=$rc output=[$out]"
        fail=1
    fi
}
on=$'press right\nwaitfor device.state == 6 120'

# Text: the monitor's readings and names, passing checks and the listing.
run "$on"$'\nscreen\nexpect-text 20.9\nexpect-text "O2"\nexpect-no-text ALARM\nquit'
check "screen lists the monitor" 0 "20.9 0.0"
check "screen lists the names" 0 "H2S CO"
run "$on"$'\ngas ec1 20\nwaitfor-text "ALARM2" 30\nexpect-text ALARM2 CO\nquit'
check "waitfor-text reached" 0 ""

# Failures name the line and print what the screen holds.
run "$on"$'\nexpect-text "Alarm 9"'
check "expect-text fails" 1 's.k730:3: Text not on the screen: "Alarm 9"'
check "expect-text shows the screen" 1 "  20.9 0.0"
run "$on"$'\nexpect-no-text 20.9'
check "expect-no-text fails" 1 's.k730:3: Text on the screen: "20.9"'
run "$on"$'\nwaitfor-text ALARM 2\nquit'
check "waitfor-text times out" 1 's.k730:3: Text not on the screen within 2 s: "ALARM"'
check "waitfor-text shows the screen" 1 "  H2S CO"
run "$on"$'\nexpect-text "open'
check "open quote" 1 "s.k730:3: Usage: expect-text TEXT"

# Reference pictures: written on request, then matched.
mkdir -p refs
run "$on"$'\nexpect-shot refs/monitor.png\nquit' --update-shots
check "reference written" 0 "Reference written: refs/monitor.png"
run "$on"$'\nexpect-shot refs/monitor.png\nquit'
check "reference matches" 0 ""
# Relative names are taken from the script's folder.
mkdir -p sub
printf '%s\n' "$on" 'expect-shot ../refs/monitor.png' quit >sub/rel.k730
out=$("$sim" --headless --virtual-time -uk --script sub/rel.k730 </dev/null 2>&1); rc=$?
check "reference beside the script" 0 ""

# A changed screen: the count of differing dots is the count the text dumps
# of the two screens give.
run "$on"$'\ndump\nquit'
printf '%s\n' "$out" >before.txt
run "$on"$'\ngas ec1 20\nwaitfor gas.status[1].al2 == 1 30\ndump\nexpect-shot refs/monitor.png'
printf '%s\n' "$out" | grep -v '^s.k730:' | head -65 >after.txt
dots=$(paste -d '\n' before.txt after.txt | awk 'NR % 2 { a = $0; next }
    { for (i = 1; i <= 132; i++) n += (substr(a, i, 1) == "#") != (substr($0, i, 1) == "#") }
    END { print n }')
check "changed screen fails" 1 "s.k730:6: Screen differs from refs/monitor.png in $dots dots"
check "pictures named" 1 "see refs/monitor.actual.png and refs/monitor.diff.png"
[ "$dots" -gt 0 ] || { echo "FAIL no dots differ"; fail=1; }
# The actual picture is the screen as it was: it matches that screen.
run "$on"$'\ngas ec1 20\nwaitfor gas.status[1].al2 == 1 30\nexpect-shot refs/monitor.actual.png\nquit'
check "actual picture holds the screen" 0 ""
# The diff marks exactly the differing dots: red on the screen only, blue in
# the reference only.
marked=$(/usr/bin/python3 - refs/monitor.diff.png <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, w, h = 8, b"", 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h = struct.unpack(">II", body[:8])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw, stride, prev, rows = zlib.decompress(idat), w * 3, bytearray(w * 3), []
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b, c = prev[i], prev[i - 3] if i >= 3 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
red = sum(1 for r in rows for x in range(w) if tuple(r[3 * x:3 * x + 3]) == (255, 0, 0))
blue = sum(1 for r in rows for x in range(w) if tuple(r[3 * x:3 * x + 3]) == (0, 0, 255))
print(w, h, red // 4, blue // 4)
EOF
)
read -r w h red blue <<<"$marked"
if [ "$w x $h" != "264 x 130" ] || [ $((red + blue)) != "$dots" ] || [ "$red" = 0 ]; then
    echo "FAIL diff picture: $marked (expected $dots marked dots)"
    fail=1
fi

run "$on"$'\nexpect-shot refs/none.png'
check "missing reference" 1 "s.k730:3: Cannot read refs/none.png"
check "missing reference hint" 1 "(--update-shots writes the reference)"
# A reference that is no regular file is refused, a pipe without holding the run.
mkfifo refs/pipe.png
run "$on"$'\nexpect-shot refs/pipe.png'
check "pipe as reference" 1 "s.k730:3: Cannot read refs/pipe.png: not a regular file"
exit $fail
