#!/usr/bin/env bash
# Catalytic over-range on the monitor: methane above 110 % of the range
# suspends the bead (status bit 0x0080) and makes alarm type 5. The bead's
# value place shows the over-range mark, and the zoom view of the sensor
# blinks " OVER" in its title, taking turns with unit and gas.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'EOF'
# Power on; the sensors settle for half a minute on the monitor.
press right
waitfor device.state == 6 120
wait 30
gas pl 130
wait 30
expect gas.status[4].plsusp == 1
expect mon.alarm_type == 5
press right
wait 0.5
press right
wait 0.5
press right
wait 0.5
press right
wait 0.5
expect mon.mode == 1
expect mon.zoom_sensor == 4
get mon.blink
dump
wait 1
get mon.blink
dump
quit
EOF
"$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null | tr ' ' '.' >"$dir/out"
awk -v dir="$dir" '
    /^mon\.blink\.=\./ { k++; n = 0; print substr($0, 13) > (dir "/blink" k); next }
    k && n < 65 { n++; print > (dir "/dump" k) }
' "$dir/out"
[ -f "$dir/dump2" ]
if [ "$(cat "$dir/blink1")" = 1 ]; then on=1 off=2; else on=2 off=1; fi
[ "$(cat "$dir/blink$on")" = 1 ] && [ "$(cat "$dir/blink$off")" = 0 ]

# Title lines (pages 0 and 1), columns 70..131.
title() { sed -n 1,16p "$dir/dump$1" | cut -c71-132; }
cat >"$dir/over" <<'PICTURE'
..............................................................
..............................................................
..............................................................
...............................#####..##....##.######.######..
..............................##...##.##....##.##.....##...##.
..............................##...##.##....##.##.....##...##.
..............................##...##..##..##..##.....##...##.
..............................##...##..##..##..#####..######..
..............................##...##..##..##..##.....##.##...
..............................##...##...####...##.....##..##..
..............................##...##...####...##.....##...##.
...............................#####.....##....######.##...##.
..............................................................
..............................................................
..............................................................
..............................................................
PICTURE
# Unit and gas in the image's language (German: "%UEG CH4").
cat >"$dir/gas" <<'PICTURE'
..............................................................
..............................................................
..............................................................
............##...##.######..#####........#####..##...##.......
...###...##.##...##.##.....##...##......##...##.##...##.......
...###..##..##...##.##.....##...........##......##...##.......
.......##...##...##.##.....##...........##......##...##.......
......##....##...##.#####..##.####......##......#######.......
.....##.....##...##.##.....##...##......##......##...##...##..
....##..###.##...##.##.....##...##......##......##...##..###..
...##...###.##...##.##.....##..###......##...##.##...##.####..
.............#####..######..######.......#####..##...##.####..
........................................................#####.
..........................................................##..
..........................................................##..
..............................................................
PICTURE
cmp <(title "$on") "$dir/over"
cmp <(title "$off") "$dir/gas"
# The value place (pages 2..6) holds the four over-range marks of the large
# font in both phases: dots in four columns, nothing else.
for k in 1 2; do
    marks=$(sed -n 17,56p "$dir/dump$k" | cut -c28-132 | tr -d '.\n' | wc -c)
    [ "$marks" -gt 200 ]
done
echo "ok: catalytic over-range shows on the monitor"
