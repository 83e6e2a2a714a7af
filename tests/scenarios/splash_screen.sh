#!/usr/bin/env bash
# Power-on draws the start logo, with the firmware version and the language
# codes in its top right corner, and the display shows it while the firmware
# checks its memories.
set -euo pipefail
sim=$1
logo=$(dirname "$0")/../../data/display/startlogo.txt
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'press right\ndump\nquit\n' >"$dir/run.k730"
"$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null | tr ' ' '.' >"$dir/dump"
[ "$(wc -l <"$dir/dump")" -eq 65 ]

# The picture as drawn in data/, except the corner the texts go to.
sed -n '/^picture StartLogo/,$p' "$logo" | sed 1d >"$dir/logo"
cmp <(sed -n 17,64p "$dir/dump") <(sed -n 17,64p "$dir/logo")
cmp <(head -16 "$dir/dump" | cut -c1-84) <(head -16 "$dir/logo" | cut -c1-84)
# The controller's ninth page stays blank.
[ "$(sed -n 65p "$dir/dump" | tr -d .)" = "" ]

# "V3.44" and "DE EN ES" right-aligned at column 132, pages 0 and 1.
cat >"$dir/corner" <<'PICTURE'
......................#...#.#####......#.....#..
......................#...#....#......##....##..
......................#...#...#......#.#...#.#..
......................#...#....#....#..#..#..#..
......................#...#.....#...#####.#####.
.......................#.#..#...#......#.....#..
........................#....###..#....#.....#..
................................................
....####..#####.....#####.#...#.....#####..####.
....#...#.#.........#.....#...#.....#.....#.....
....#...#.#.........#.....##..#.....#.....#.....
....#...#.####......####..#.#.#.....####...###..
....#...#.#.........#.....#..##.....#.........#.
....#...#.#.........#.....#...#.....#.........#.
....####..#####.....#####.#...#.....#####.####..
................................................
PICTURE
cmp <(head -16 "$dir/dump" | cut -c85-) "$dir/corner"
echo "ok: start logo, version and language codes on the display"
