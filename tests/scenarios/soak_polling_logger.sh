#!/usr/bin/env bash
# Soak: hours of simulated time (SOAK_HOURS, default 1; the full soak is 8)
# in virtual time, with the gases changing every ten minutes, a PC polling
# the readings over TCP (at least once a simulated second) and the data logger
# running. Every reply must be a whole frame with a good check value, the
# instrument's clock must run through the whole time, and the simulator's
# resident size must not grow after the first simulated minutes.
set -euo pipefail
sim=$1
hours=${SOAK_HOURS:-1}
dir=$(mktemp -d)
sim_pid=
peer_pid=
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; [ -n "$peer_pid" ] && kill "$peer_pid" 2>/dev/null; rm -rf "$dir"' EXIT

# The PC: listens, configures the logger (object 20: average, 10 s, the five
# gases, battery), then asks for the readings (object 30) again as soon as
# each answer is in, until the simulator goes away.
cat >"$dir/peer.py" <<'PY'
import socket, struct, sys, time
out = sys.argv[1]

def check(data):
    c0, c1 = 0x18, 0x34
    for b in data:
        t = (~c0 ^ b) & 0xFF
        c0 = (c0 - (((t >> 1) | (t << 7)) & 0xFF)) & 0xFF
        u = b ^ c1
        c1 = (c1 + (((u << 1) | (u >> 7)) & 0xFF)) & 0xFF
    return bytes([c0, c1])

def frame(obj, typ, data=b""):
    head = b"ORN3" + bytes([obj, typ | (len(data) >> 8), len(data) & 0xFF]) + data
    return head + check(head)

srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(1)
open(out + ".port", "w").write(str(srv.getsockname()[1]))
srv.settimeout(60)
conn, _ = srv.accept()
conn.settimeout(30)
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
buf = b""
stats = {"polls": 0, "bad": 0, "errors": 0, "first": None, "last": None, "gap": 0,
         "blocks": 0}

def reply():
    global buf
    while True:
        i = buf.find(b"ORN")
        if i >= 0 and len(buf) >= i + 9:
            n = ((buf[i + 5] & 0x1F) << 8) | buf[i + 6]
            if len(buf) >= i + 9 + n:
                f = buf[i:i + 9 + n]
                if i != 0 or f[-2:] != check(f[:-2]) or not f[5] & 0x80:
                    stats["bad"] += 1
                buf = buf[i + 9 + n:]
                return f
        chunk = conn.recv(4096)
        if not chunk:
            raise EOFError
        buf += chunk

cfg = bytes([0]) + struct.pack("<H", 10) + bytes([0, 1, 2, 3, 4, 79] + [255] * 6) + bytes(3)
try:
    conn.sendall(frame(20, 0x60, cfg))
    r = reply()
    if r[4] != 20:
        stats["errors"] += 1
    while True:
        conn.sendall(frame(30, 0x00))
        r = reply()
        if r[4] != 30 or len(r) != 9 + 88:
            stats["errors"] += 1
            continue
        t = struct.unpack_from("<I", r, 7)[0]
        stats["polls"] += 1
        stats["first"] = stats["first"] or t
        if stats["last"] is not None:
            stats["gap"] = max(stats["gap"], t - stats["last"])
        stats["last"] = t
        if stats["polls"] == 1:
            open(out + ".up", "w").close()
        if stats["polls"] % 500 == 0:
            # The logger's blocks in use.
            conn.sendall(frame(20, 0x00))
            r = reply()
            if r[4] == 20 and len(r) == 9 + 18:
                stats["blocks"] = max(stats["blocks"], struct.unpack_from("<H", r, 7 + 15)[0])
            else:
                stats["errors"] += 1
except (EOFError, ConnectionError, socket.timeout):
    pass
with open(out, "w") as f:
    f.write("polls %d bad %d errors %d first %s last %s gap %d blocks %d\n" % (
        stats["polls"], stats["bad"], stats["errors"], stats["first"], stats["last"],
        stats["gap"], stats["blocks"]))
PY
python3 "$dir/peer.py" "$dir/peer" &
peer_pid=$!
for _ in $(seq 200); do [ -s "$dir/peer.port" ] && break; sleep 0.05; done
port=$(cat "$dir/peer.port")

# Gases change every ten minutes, in a cycle of six steps.
{
    echo "press right"
    steps=$((hours * 6))
    for i in $(seq 0 $((steps - 1))); do
        case $((i % 6)) in
        0) echo "gas ec1 0"; echo "gas ec2 0"; echo "gas ec3 20.9"; echo "gas pl 0" ;;
        1) echo "gas ec1 15" ;;
        2) echo "gas ec2 80"; echo "gas pl 12" ;;
        3) echo "gas ec3 18"; echo "gas ec1 40" ;;
        4) echo "gas pl 30"; echo "gas ec2 250" ;;
        5) echo "gas ec1 5"; echo "gas ec2 10"; echo "gas pl 3" ;;
        esac
        echo "wait 600"
    done
    echo "quit 0"
} >"$dir/run.k730"

start=$(date +%s)
"$sim" --headless --virtual-time --script "$dir/run.k730" --log "$dir/log" \
    -con "127.0.0.1:$port" </dev/null >"$dir/sim.out" 2>&1 &
sim_pid=$!
# Resident size, sampled while it runs; the first sample once the PC is served.
: >"$dir/rss"
while kill -0 "$sim_pid" 2>/dev/null; do
    if [ -e "$dir/peer.up" ]; then
        awk '/^VmRSS/ {print $2}' "/proc/$sim_pid/status" 2>/dev/null >>"$dir/rss" || true
    fi
    sleep 0.2
done
rc=0
wait "$sim_pid" || rc=$?
sim_pid=
wait "$peer_pid" || true
peer_pid=
end=$(date +%s)

cat "$dir/peer"
read -r _ polls _ bad _ errors _ first _ last _ gap _ blocks <"$dir/peer"
samples=$(wc -l <"$dir/rss")
rss_start=$(sed -n "$((samples / 10 + 1))p" "$dir/rss")
rss_end=$(tail -n 1 "$dir/rss")
echo "simulated ${hours} h in $((end - start)) s; resident ${rss_start} kB after the first" \
    "tenth, ${rss_end} kB at the end (${samples} samples); logger blocks in use: ${blocks}"

fail=0
[ "$rc" -eq 0 ] || { echo "FAIL simulator exit $rc"; tail -n 20 "$dir/sim.out"; fail=1; }
[ "$bad" -eq 0 ] && [ "$errors" -eq 0 ] || { echo "FAIL $bad bad frames, $errors error replies"; fail=1; }
span=$((last - first))
[ "$span" -ge $((hours * 3600 - 120)) ] || { echo "FAIL the clock ran ${span} s"; fail=1; }
# The PC asks as fast as the answers come, so at least once a simulated
# second on average; how evenly depends on how the host schedules the two
# processes, so only long silences count.
[ "$polls" -ge "$span" ] || { echo "FAIL only ${polls} polls in ${span} s"; fail=1; }
[ "$gap" -le 300 ] || { echo "FAIL no answer for ${gap} simulated seconds"; fail=1; }
# A block holds 15 entries of 10 s; the ring has 120 blocks (once it has gone
# round, only that it keeps filling counts).
want=$((hours * 3600 / 150 - 4))
[ "$blocks" -ge $((want < 100 ? want : 100)) ] ||
    { echo "FAIL the logger has only ${blocks} blocks"; fail=1; }
# Under AddressSanitizer freed memory is held back on purpose, so there the
# leak check at exit stands in for the resident size.
if ! ldd "$sim" 2>/dev/null | grep -q libasan; then
    [ -n "$rss_start" ] && [ "$rss_end" -le $((rss_start + 2048)) ] ||
        { echo "FAIL resident size grew from ${rss_start} to ${rss_end} kB"; fail=1; }
fi
exit $fail
