#!/usr/bin/env bash
# Gas exposure on the built-in image, seen on the monitor. H2S above alarm 2
# gives alarm type 4 with sound 9, blinking LEDs and red backlight, and the
# status text "ALARM2" blinks in place of the gas name; the alarm stays after
# the gas is gone until the middle key acknowledges it. Oxygen below alarm 1
# then gives the oxygen alarm (type 3, sound 8) with "ALARM1" blinking.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

leds=""
for _ in $(seq 12); do
    leds+=$'wait 0.1\nget led.a\nget led.b\nget horn_sound\n'
done
sound=""
for _ in $(seq 12); do
    sound+=$'wait 0.1\nget horn_sound\n'
done

cat >"$dir/run.k730" <<EOF
# Power on; the start-up needs no key. The monitor takes keys once none
# is held at its start.
press right
waitfor device.state == 6 120
wait 1
expect mon.count == 4
expect mon.layout[0] == 3
expect mon.layout[1] == 4
expect mon.layout[2] == 1
expect mon.layout[3] == 2
expect gas.readout[1] == 0
expect gas.readout[2] == 0
expect gas.readout[3] == 209
expect gas.readout[4] == 0
expect mon.alarm_type == 0
get mon.blink
dump
gas 1 20
wait 15
expect gas.readout[1] >= 15
expect mon.alarm_type == 4
expect bl_color == 3
$leds
get mon.blink
dump
wait 1
get mon.blink
dump
gas 1 0
wait 20
expect gas.readout[1] == 0
expect mon.alarm_type == 4
press middle
wait 2
expect mon.alarm_type == 0
expect horn.alarm == 0
expect gas.status[1] == 0
gas 3 18.5
wait 25
expect gas.readout[3] < 190
expect gas.readout[3] > 170
expect mon.alarm_type == 3
get mon.msg_state
$sound
get mon.blink
dump
wait 1
get mon.blink
dump
quit
EOF
"$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null | tr ' ' '.' >"$dir/out"

# Sound 9 plays (a battery measurement may hold it back for a moment) and
# its LEDs go on and off.
sed '/^mon\.msg_state/q' "$dir/out" >"$dir/h2s_part"
sed -n '/^mon\.msg_state/,$p' "$dir/out" >"$dir/o2_part"
grep -q '^horn_sound\.=\.9$' "$dir/h2s_part"
if grep -q '^horn_sound\.=\.\(8\|10\|11\)$' "$dir/h2s_part"; then exit 1; fi
grep -q '^horn_sound\.=\.8$' "$dir/o2_part"
if grep -q '^horn_sound\.=\.\(9\|10\|11\)$' "$dir/o2_part"; then exit 1; fi
grep -q '^led\.a\.=\.1$' "$dir/out"
grep -q '^led\.b\.=\.1$' "$dir/out"
grep -q '^led\.a\.=\.0$' "$dir/out"

# Split the dumps, each after the blink phase it was taken in.
awk -v dir="$dir" '
    /^mon\.blink\.=\./ { k++; n = 0; print substr($0, 13) > (dir "/blink" k); next }
    k && n < 65 { n++; print > (dir "/dump" k) }
' "$dir/out"
[ -f "$dir/dump5" ]

# Columns 27..69 of one page of dump k (the name line of the left blocks).
line() { sed -n "$(($2 * 8 + 1)),$(($2 * 8 + 8))p" "$dir/dump$1" | cut -c28-70; }
# The dump of pair (a, b) taken in blink phase $3.
phase() { if [ "$(cat "$dir/blink$1")" = "$3" ]; then echo "$1"; else echo "$2"; fi; }

cat >"$dir/h2s" <<'PICTURE'
...........................#...#......####.
...........................#...#.....#.....
...........................#...#.##..#.....
...........................#####...#..###..
...........................#...#..#......#.
...........................#...#.#.......#.
...........................#...#.###.####..
...........................................
PICTURE
cat >"$dir/alarm2" <<'PICTURE'
........###..#......###..####..#...#..###..
.......#...#.#.....#...#.#...#.##.##.#...#.
.......#...#.#.....#...#.#...#.#.#.#.....#.
.......#####.#.....#####.####..#.#.#....#..
.......#...#.#.....#...#.#.#...#...#...#...
.......#...#.#.....#...#.#..#..#...#..#....
.......#...#.#####.#...#.#...#.#...#.#####.
...........................................
PICTURE
cat >"$dir/o2" <<'PICTURE'
..................................###......
.................................#...#.....
.................................#...#.##..
.................................#...#...#.
.................................#...#..#..
.................................#...#.#...
..................................###..###.
...........................................
PICTURE
cat >"$dir/alarm1" <<'PICTURE'
..........###..#......###..####..#...#..#..
.........#...#.#.....#...#.#...#.##.##.##..
.........#...#.#.....#...#.#...#.#.#.#..#..
.........#####.#.....#####.####..#.#.#..#..
.........#...#.#.....#...#.#.#...#...#..#..
.........#...#.#.....#...#.#..#..#...#..#..
.........#...#.#####.#...#.#...#.#...#.###.
...........................................
PICTURE

# Clean air: H2S bottom left (name on page 6), O2 top left (name on page 0).
cmp <(line 1 6) "$dir/h2s"
cmp <(line 1 0) "$dir/o2"
# H2S alarm: the name and "ALARM2" take turns; the value is inverted with it.
on=$(phase 2 3 1)
off=$(phase 2 3 0)
[ "$on" != "$off" ]
cmp <(line "$on" 6) "$dir/alarm2"
cmp <(line "$off" 6) "$dir/h2s"
[ "$(sed -n 33p "$dir/dump$on" | cut -c32-70 | tr -d '#')" = "" ]
# Oxygen alarm 1 after the H2S alarm was acknowledged.
on=$(phase 4 5 1)
off=$(phase 4 5 0)
[ "$on" != "$off" ]
cmp <(line "$on" 0) "$dir/alarm1"
cmp <(line "$off" 0) "$dir/o2"
cmp <(line "$on" 6) "$dir/h2s"
echo "ok: H2S and oxygen alarms on the monitor"
