#!/usr/bin/env bash
# glyphs2c as a process: column bytes of a small font and picture, and drawings
# it refuses with the line at fault and no output file.
set -uo pipefail
tool=$1
fail=0
check() { # name, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]"
        fail=1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/good.txt" <<'DRAWING'
; two glyphs of two pages, the second one empty
dynamic tiny count 2 first 0x41 height 16
glyph 0x41 A
#.
.#
..
..
..
..
..
#.
#.
..
..
..
..
..
..
.#
glyph 0x42 empty
fixed cells count 1 first 0 height 8 slots 3
glyph 0
##
.#
..
..
..
..
..
#.
picture pic width 3 height 8
#..
.#.
..#
...
...
...
...
###
DRAWING
"$tool" "$work/out.cpp" "$work/good.txt" 2>"$work/err"
check "good exit" 0 $?
check "good stderr" "" "$(cat "$work/err")"
flat=$(tr -d ' \n' <"$work/out.cpp")
# Upper page: columns 0x81 and 0x02; lower page: 0x01 and 0x80.
check "dynamic rows" 1 "$(grep -c 'tiny_char0\[4\]={0x81,0x02,0x01,0x80,};' <<<"$flat")"
check "empty glyph" 1 "$(grep -c '{0,tiny_char1}' <<<"$flat")"
check "fixed cell" 1 "$(grep -c '{2,0x81,0x03,0x00},//' <<<"$flat")"
check "picture" 1 "$(grep -c 'pic\[1\]\[3\]={{0x81,0x82,0x84,},};' <<<"$flat")"

bad() { # name, expected message, drawing
    printf '%s\n' "$3" >"$work/bad.txt"
    rm -f "$work/bad.cpp"
    "$tool" "$work/bad.cpp" "$work/bad.txt" 2>"$work/err"
    check "$1 exit" 1 $?
    check "$1 message" "glyphs2c: $work/bad.txt:$2" "$(cat "$work/err")"
    check "$1 no output" "" "$(ls "$work/bad.cpp" 2>/dev/null)"
}
rows8='#
#
#
#
#
#
#
#'
bad "missing glyph" "1: f: glyph 1 missing" "fixed f count 2 first 0 height 8 slots 5
glyph 0
$rows8"
bad "short glyph" "2: glyph has 7 rows instead of 8" "fixed f count 1 first 0 height 8 slots 5
glyph 0
$(head -7 <<<"$rows8")"
bad "ragged rows" "2: rows of different length" "fixed f count 1 first 0 height 8 slots 5
glyph 0
##
$(head -7 <<<"$rows8")"
bad "twice" "11: code 0 drawn twice" "fixed f count 1 first 0 height 8 slots 5
glyph 0
$rows8
glyph 0"
bad "outside" "2: code 0x45 outside the table" "dynamic d count 2 first 0x41 height 8
glyph 0x45"
bad "too wide" "2: glyph wider than 1 columns" "fixed f count 1 first 0 height 8 slots 1
glyph 0
$(sed 's/#/##/' <<<"$rows8")"
bad "empty fixed" "2: only a dynamic font may have a glyph of width 0" "fixed f count 1 first 0 height 8 slots 1
glyph 0"
bad "height" "1: height must be a multiple of 8" "dynamic d count 1 first 0 height 12"
bad "picture rows" "1: p: 8 rows instead of 16" "picture p width 1 height 16
$rows8"
bad "stray row" "1: row outside a glyph or picture" "$(head -1 <<<"$rows8")"
bad "statement" "1: unknown statement 'font'" "font x"

exit $fail
