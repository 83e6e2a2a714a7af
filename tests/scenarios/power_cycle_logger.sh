#!/usr/bin/env bash
# The data logger across a power cycle: recording at 1 s, switched off (its
# block saved), a minute off, on again; it goes on recording, and the PC
# client reads back over the serial line the blocks from before and after
# the cycle, each matching its stored copy with valid check bytes. The
# serial connection stays up through the cycle.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# mode 1 (last value), interval 1 s, channels gas 1..3, end.
cfg=u8:1,u16:1,u8:1,u8:2,u8:3,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255,u8:255
cfg=$cfg,zeros:3
"$client" listen:0 console "press right" console "waitfor device.state == 6 120" \
    write 20 "$cfg" sleep 20000 \
    console "power-cycle 60" console "waitfor device.state == 6 120" \
    console "expect power.cycles == 1" sleep 20000 \
    read 21 u8:83 read 21 u8:78 read 21 u8:78 read 21 u8:78 read 21 u8:78 \
    console "save-eeprom $dir/logger.bin log" \
    -- "$sim" --log "$dir/log" >"$dir/out" 2>&1 || { cat "$dir/out"; exit 1; }

PYTHONPATH="$(dirname "$0")" /usr/bin/python3 - "$dir/out" "$dir/logger.bin" <<'PY'
import struct, sys
out, image_path = sys.argv[1:]
blocks = [bytes(int(x, 16) for x in l.split()[4:])
          for l in open(out) if l.startswith("obj 21 data ")]
image = open(image_path, "rb").read()

from logger_check import record_check as check

fail = []
read = [b for b in blocks if b]
if len(read) != 4 or len(blocks) != 5:
    print("FAIL %d blocks read (%d replies), wanted 4 and an empty one" % (len(read), len(blocks)))
    sys.exit(1)
starts = []
for i, d in enumerate(read):
    seq, = struct.unpack_from("<H", d, 0)
    b = d[2:]
    start, interval, entries, chans = struct.unpack_from("<IHBB", b, 36)
    starts.append(start)
    if seq != i + 1 or interval != 1 or chans != 3:
        fail.append("block %d: sequence %d interval %d channels %d" % (i, seq, interval, chans))
    # Every block but the one still open is stored whole, with its check bytes.
    if i < 3:
        slot = image[286 * i: 286 * (i + 1)]
        if tuple(slot[:2]) != check(slot[2:]):
            fail.append("block %d: stored check bytes %s invalid" % (i, slot[:2].hex()))
        if slot[2:2 + len(b)] != b:
            fail.append("block %d: read back differs from the stored one" % i)
    if not 1 <= entries <= 15:
        fail.append("block %d: %d entries" % (i, entries))
# Two blocks before the cycle, two after: between them the minute off and a start-up.
gaps = [b - a for a, b in zip(starts, starts[1:])]
if gaps[0] != 15 or gaps[1] < 60 + 15 or not 1 <= gaps[2] <= 15:
    fail.append("block start gaps %r: wanted 15, over 75 (the cycle), at most 15" % gaps)
for f in fail:
    print("FAIL " + f)
if not fail:
    print("ok: blocks %r read back around the power cycle" % gaps)
sys.exit(1 if fail else 0)
PY
