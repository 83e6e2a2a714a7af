#!/usr/bin/env bash
# Data logger over TCP: the test sets a 1 s interval with object 20, lets one
# block of 15 entries fill and the next begin, then reads the blocks back with
# object 21 (S = from the oldest, N = next, A = again).
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
sim_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT

# mode 1 (last value), interval 1 s, channels gas 0..3, 79 (battery mV), 69, end.
cfg=u8:1,u16:1,u8:0,u8:1,u8:2,u8:3,u8:79,u8:69,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,zeros:3
"$client" --timeout 10000 --connect 20000 listen:0 \
    write 20 $cfg read 20 \
    sleep 20000 \
    read 20 \
    read 21 u8:83 read 21 u8:78 read 21 u8:78 read 21 u8:65 \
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
[ "$rc" -eq 0 ] || { echo "FAIL client exit $rc"; exit 1; }

/usr/bin/python3 - "$dir/out" <<'PY'
import struct, sys
lines = [l.split() for l in open(sys.argv[1]) if l.startswith("obj ")]
fail = []
def data(l):
    return bytes(int(x, 16) for x in l[4:])
o20 = [data(l) for l in lines if l[1] == "20" and l[2] == "data"]
o21 = [data(l) for l in lines if l[1] == "21" and l[2] == "data"]
acks = [l for l in lines if l[1] == "20" and l[2] == "ack"]
if [l[3] for l in acks] != ["0"]:
    fail.append("object 20 write not acknowledged: %r" % acks)
if len(o20) != 2 or len(o21) != 4:
    print("FAIL replies: %d of object 20, %d of object 21" % (len(o20), len(o21)))
    sys.exit(1)
# Object 20: the written configuration comes back; the block count grows 1 -> 2.
for i, d in enumerate(o20):
    if len(d) != 18 or d[0] != 1 or struct.unpack_from("<H", d, 1)[0] != 1 \
            or list(d[3:9]) != [0, 1, 2, 3, 79, 69] or set(d[9:15]) != {255}:
        fail.append("object 20 reply %d config: %s" % (i, d.hex()))
blocks20 = [struct.unpack_from("<H", d, 15)[0] for d in o20]
if blocks20 != [1, 2]:
    fail.append("object 20 block count %r, wanted [1, 2]" % blocks20)
if [d[17] for d in o20] != [0, 0]:
    fail.append("object 20 percent %r" % [d[17] for d in o20])

def parse(d):
    seq, = struct.unpack_from("<H", d, 0)
    b = d[2:]
    mode = b[32]
    start, interval, entries, chans = struct.unpack_from("<IHBB", b, 36)
    ch = []
    for c in range(chans):
        o = 44 + 40 * c
        ga, ge, pot, _r, st, inv = struct.unpack_from("<BBbBHH", b, o)
        vals = struct.unpack_from("<15h", b, o + 8)
        ch.append((ga, ge, pot, st, inv, vals))
    return dict(seq=seq, mode=mode, start=start, interval=interval,
                entries=entries, chans=chans, ch=ch)

first, second, past, again = o21
if len(past) != 0:
    fail.append("next past the current block gave %d bytes, wanted none" % len(past))
if again != second:
    fail.append("A did not repeat the current block")
blks = []
for name, d in (("first", first), ("second", second)):
    if len(d) < 46:
        fail.append("%s block reply too short: %d" % (name, len(d)))
        continue
    p = parse(d)
    if len(d) != 2 + 44 + 40 * p["chans"]:
        fail.append("%s block length %d for %d channels" % (name, len(d), p["chans"]))
        continue
    blks.append(p)
if len(blks) == 2:
    a, b = blks
    # The oldest block came back as number 1: a stored block only comes back
    # when its check bytes match, otherwise the reader passes over it.
    if (a["seq"], b["seq"]) != (1, 2):
        fail.append("sequence numbers %r" % ((a["seq"], b["seq"]),))
    for name, p in (("first", a), ("second", b)):
        if p["mode"] & 0x0F != 1 or p["interval"] != 1:
            fail.append("%s block mode 0x%02x interval %d" % (name, p["mode"], p["interval"]))
        if not 2 <= p["chans"] <= 6:
            fail.append("%s block %d channels" % (name, p["chans"]))
    if a["entries"] != 15:
        fail.append("first block %d entries, wanted 15 (full)" % a["entries"])
    if not 1 <= b["entries"] <= 14:
        fail.append("second block %d entries, wanted 1..14" % b["entries"])
    if b["start"] - a["start"] != 15 * a["interval"]:
        fail.append("start times %d, %d: not 15 intervals apart" % (a["start"], b["start"]))
    if [c[:3] for c in a["ch"]] != [c[:3] for c in b["ch"]]:
        fail.append("channel headers differ between blocks")
    heads = [c[:3] for c in a["ch"]]
    # Battery voltage channel (79): gas 248, unit 12, exponent -3, plausible mV.
    bat = [c for c in a["ch"] if c[:3] == (248, 12, -3)]
    if len(bat) != 1:
        fail.append("no single battery voltage channel in %r" % heads)
    if (248, 16, 0) not in heads:
        fail.append("no battery status channel (69) in %r" % heads)
    for name, p in (("first", a), ("second", b)):
        n = p["entries"]
        # Right after power-on the battery is not measured yet: skip 5 entries.
        k = 5 if name == "first" else 0
        for ga, ge, pot, st, inv, vals in p["ch"]:
            if (st | inv) >> n:
                fail.append("%s block: flag bits past entry %d: %04x %04x" % (name, n, st, inv))
            if (ga, ge, pot) == (248, 12, -3):
                if not all(2000 <= v <= 5000 for v in vals[k:n]):
                    fail.append("%s block battery mV %r" % (name, vals[k:n]))
            if (ga, ge, pot) == (248, 16, 0) and len(set(vals[k:n])) != 1:
                fail.append("%s block battery status varies %r" % (name, vals[k:n]))
    # Fresh air: a gas channel with exponent -1 reading 20.9 (oxygen), once the
    # sensors have settled after power-on (the first entries may fall in warm-up).
    if not any(c[2] == -1 and set(c[5][5:15]) == {209} for c in a["ch"]):
        fail.append("no channel reading 20.9 in the full block: %r" % heads)
for f in fail:
    print("FAIL " + f)
sys.exit(1 if fail else 0)
PY
