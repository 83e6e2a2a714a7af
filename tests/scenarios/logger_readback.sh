#!/usr/bin/env bash
# Data logger in virtual time, read back by the PC client over the serial
# interface. The simulator's console is fed line by line; while the client
# talks, the simulation runs in steps of 0.1 s, otherwise the clock stands
# still, so the recording does not depend on the host's speed.
#  1. Object 20 sets a 1 s interval, last-sample mode, channels gas 0..3,
#     battery voltage (79) and battery status (69); gas 0 is not fitted.
#  2. 18 s: one block of 15 entries is full and stored, the next has begun.
#  3. Object 21 reads the blocks back (S = from the oldest, N = next,
#     A = again); headers and values are checked, and the stored block's
#     check bytes in the logger memory against its data.
#  4. Peak mode, 8 s interval, oxygen and CO: a dip of oxygen and a puff of
#     CO within one interval; the entry holds the oxygen minimum and the CO
#     maximum, and the first status word marks the alarm.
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
fail() {
    echo "FAIL $*"
    tail -20 "$dir/sim.out"
    exit 1
}

mkfifo "$dir/in"
"$sim" --headless --virtual-time --log "$dir/log" \
    <"$dir/in" >"$dir/sim.out" 2>&1 &
sim_pid=$!
exec 3>"$dir/in"
say() { printf '%s\n' "$*" >&3; }

# Waits until the simulator has worked through every line sent so far.
marks=0
sync_sim() {
    marks=$((marks + 1))
    say "get device.state"
    for _ in $(seq 6000); do
        [ "$(grep -c '^device.state = ' "$dir/sim.out")" -ge "$marks" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || fail "simulator ended"
        sleep 0.01
    done
    fail "simulator does not answer"
}

# Runs the client with the steps given; the simulator connects to it and runs
# in steps of 0.1 s until the client is done (at most 30 s of simulation).
talk() {
    local out=$1
    shift
    : >"$out"
    "$client" --timeout 20000 --connect 20000 listen:0 "$@" >"$out" 2>"$out.err" &
    client_pid=$!
    local port=
    for _ in $(seq 200); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
        [ -n "$port" ] && break
        sleep 0.02
    done
    [ -n "$port" ] || fail "client did not listen: $(cat "$out.err")"
    say "connect 127.0.0.1:$port"
    local steps=0
    while kill -0 "$client_pid" 2>/dev/null; do
        steps=$((steps + 1))
        [ "$steps" -le 300 ] || fail "client not done after 30 s of simulation"
        say "wait 0.1"
        sync_sim
        sleep 0.01
    done
    local rc=0
    wait "$client_pid" || rc=$?
    client_pid=
    say "disconnect"
    sync_sim
    cat "$out" "$out.err"
    [ "$rc" -eq 0 ] || fail "client exit $rc"
}

# Power on; the start-up needs no key.
say "press right"
say "waitfor device.state == 6 120"
sync_sim
[ "$(grep '^device.state = ' "$dir/sim.out" | tail -1)" = "device.state = 6" ] ||
    fail "not measuring: $(grep '^device.state = ' "$dir/sim.out" | tail -1)"

# mode 1 (last value), interval 1 s, channels gas 0..3, 79 (battery mV), 69, end.
cfg=u8:1,u16:1,u8:0,u8:1,u8:2,u8:3,u8:79,u8:69,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,zeros:3
talk "$dir/cfg" write 20 $cfg read 20
say "wait 18"
talk "$dir/read" read 20 read 21 u8:83 read 21 u8:78 read 21 u8:78 read 21 u8:65

# Peak mode (2), interval 8 s, oxygen (3) and CO (2). One full entry of fresh
# air, then within one interval oxygen down to 18.0 % and CO up to 40 ppm
# for three seconds each (the readings need about two to follow), both back before the interval ends (the client's
# last steps may have let the clock run on by a few tenths).
cfg=u8:2,u16:8,u8:3,u8:2,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,zeros:3
talk "$dir/peakcfg" write 20 $cfg
say "wait 9"
say "gas ec3 18 5"
say "gas ec2 40 5"
say "wait 3"
say "gas ec3 20.9 5"
say "gas ec2 0 5"
say "wait 20"
talk "$dir/peak" read 21 u8:83 read 21 u8:78 read 21 u8:78 read 21 u8:78
say "save-eeprom $dir/logger.bin log"
say "quit"
exec 3>&-
rc=0
wait "$sim_pid" || rc=$?
sim_pid=
[ "$rc" -eq 0 ] || fail "simulator exit $rc"

PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$dir/cfg" "$dir/read" "$dir/peakcfg" "$dir/peak" "$dir/logger.bin" <<'PY'
import struct, sys
cfg_out, read_out, peakcfg_out, peak_out, image_path = sys.argv[1:]
fail = []

def replies(path):
    return [l.split() for l in open(path) if l.startswith("obj ")]
def data(l):
    return bytes(int(x, 16) for x in l[4:])
def objs(lines, obj, kind):
    return [data(l) for l in lines if l[1] == obj and l[2] == kind]

cfg, rd, pcfg, pk = (replies(p) for p in (cfg_out, read_out, peakcfg_out, peak_out))
for name, lines in (("configuration", cfg), ("peak configuration", pcfg)):
    acks = [l[3] for l in lines if l[1] == "20" and l[2] == "ack"]
    if acks != ["0"]:
        fail.append("%s not acknowledged: %r" % (name, acks))
o20 = objs(cfg, "20", "data") + objs(rd, "20", "data")
o21 = objs(rd, "21", "data")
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
        ga, ge, pot, _r, st, valid = struct.unpack_from("<BBbBHH", b, o)
        vals = struct.unpack_from("<15h", b, o + 8)
        ch.append((ga, ge, pot, st, valid, vals))
    return dict(seq=seq, mode=mode, start=start, interval=interval,
                entries=entries, chans=chans, ch=ch, raw=b)

from logger_check import record_check as check

image = open(image_path, "rb").read()
def stored(b):
    # Block b of the logger memory: c0, c1, then 284 data bytes.
    slot = image[286 * b: 286 * (b + 1)]
    return slot[:2], slot[2:]

def same_as_stored(name, b, p):
    chk, blk = stored(b)
    if tuple(chk) != check(blk):
        fail.append("%s: stored check bytes %s do not match the data (%02x%02x)"
                    % (name, chk.hex(), *check(blk)))
    n = len(p["raw"])
    if blk[:n] != p["raw"]:
        fail.append("%s: read back differs from the stored block %d" % (name, b))

first, second, past, again = o21
if len(past) != 0:
    fail.append("next past the current block gave %d bytes, wanted none" % len(past))
blks = []
for name, d in (("first", first), ("second", second), ("again", again)):
    if len(d) < 46:
        fail.append("%s block reply too short: %d" % (name, len(d)))
        continue
    p = parse(d)
    if len(d) != 2 + 44 + 40 * p["chans"]:
        fail.append("%s block length %d for %d channels" % (name, len(d), p["chans"]))
        continue
    blks.append(p)
if len(blks) == 3:
    a, b, c = blks
    # Again: the same block; the simulation ran on between the two reads.
    n = b["entries"]
    if c["seq"] != b["seq"] or c["start"] != b["start"] or c["entries"] < n or \
            any(x[5][:n] != y[5][:n] for x, y in zip(b["ch"], c["ch"])):
        fail.append("A did not repeat the current block")
    if (a["seq"], b["seq"]) != (1, 2):
        fail.append("sequence numbers %r" % ((a["seq"], b["seq"]),))
    same_as_stored("first block", 0, a)
    for name, p in (("first", a), ("second", b)):
        if p["mode"] & 0x0F != 1 or p["interval"] != 1:
            fail.append("%s block mode 0x%02x interval %d" % (name, p["mode"], p["interval"]))
        # Sensor 0 (a second range of EC1) is not fitted: its channel is refused.
        if p["chans"] != 5:
            fail.append("%s block %d channels" % (name, p["chans"]))
        if [x[:3] for x in p["ch"]] != [(92, 1, 0), (56, 1, 0), (89, 2, -1), (248, 12, -3),
                                        (248, 16, 0)]:
            fail.append("%s block channel headers %r" % (name, [x[:3] for x in p["ch"]]))
    if a["entries"] != 15:
        fail.append("first block %d entries, wanted 15 (full)" % a["entries"])
    if not 1 <= b["entries"] <= 14:
        fail.append("second block %d entries, wanted 1..14" % b["entries"])
    if b["start"] - a["start"] != 15 * a["interval"]:
        fail.append("start times %d, %d: not 15 intervals apart" % (a["start"], b["start"]))
    for name, p in (("first", a), ("second", b)):
        n = p["entries"]
        full = (1 << n) - 1
        for ga, ge, pot, st, valid, vals in p["ch"]:
            # Fresh air, sensors warmed up: no alarm or fault, every entry valid.
            if st != 0 or valid != full:
                fail.append("%s block gas %d: status bits %04x, valid bits %04x, wanted 0, %04x"
                            % (name, ga, st, valid, full))
            want = {92: 0, 56: 0, 89: 209}.get(ga)
            if want is not None and set(vals[:n]) != {want}:
                fail.append("%s block gas %d values %r, wanted %d" % (name, ga, vals[:n], want))
            if (ga, ge) == (248, 12) and not all(2000 <= v <= 5000 for v in vals[:n]):
                fail.append("%s block battery mV %r" % (name, vals[:n]))
            if (ga, ge) == (248, 16) and len(set(vals[:n])) != 1:
                fail.append("%s block battery status varies %r" % (name, vals[:n]))

# Peak mode: block 1 was closed by the new configuration (stored, readable),
# block 2 holds the peak entries.
p21 = objs(pk, "21", "data")
if len(p21) != 4 or len(p21[3]) != 0:
    fail.append("peak read: %d replies, last %d bytes" % (len(p21), len(p21[-1]) if p21 else -1))
else:
    one, closed, peak = (parse(d) for d in p21[:3])
    if [x["seq"] for x in (one, closed, peak)] != [1, 2, 3]:
        fail.append("peak read sequence %r" % [x["seq"] for x in (one, closed, peak)])
    same_as_stored("closed block", 1, closed)
    if len(blks) == 3 and (closed["start"] != b["start"] or closed["entries"] < b["entries"]):
        fail.append("closed block is not the second block")
    if peak["mode"] & 0x0F != 2 or peak["interval"] != 8 or peak["chans"] != 2:
        fail.append("peak block mode 0x%02x interval %d channels %d"
                    % (peak["mode"], peak["interval"], peak["chans"]))
    else:
        n = peak["entries"]
        o2, co = peak["ch"]
        print("peak entries: O2 %r status %04x, CO %r status %04x"
              % (o2[5][:n], o2[3], co[5][:n], co[3]))
        if o2[:3] != (89, 2, -1) or co[:3] != (56, 1, 0):
            fail.append("peak channel headers %r %r" % (o2[:3], co[:3]))
        if n < 4:
            fail.append("peak block %d entries, wanted at least 4" % n)
        else:
            # The readings follow the gas with the sensors' filters: well below
            # 20.9 % and well above 0 ppm, in the one entry.
            dips = [e for e in range(n) if o2[5][e] <= 190]
            puffs = [e for e in range(n) if co[5][e] >= 20]
            others = [e for e in range(n) if e not in dips]
            if len(dips) != 1 or any(o2[5][e] != 209 or co[5][e] != 0 for e in others):
                fail.append("oxygen peaks %r: wanted one entry at the minimum" % (o2[5][:n],))
            elif dips != puffs:
                fail.append("CO peaks %r not in the oxygen dip's entry" % (co[5][:n],))
            elif not (o2[3] >> dips[0]) & 1:
                fail.append("oxygen alarm not marked in entry %d: %04x" % (dips[0], o2[3]))
for f in fail:
    print("FAIL " + f)
sys.exit(1 if fail else 0)
PY
