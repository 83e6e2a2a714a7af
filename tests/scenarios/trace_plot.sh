#!/usr/bin/env bash
# trace writes named values once per simulated second as CSV (console command
# and --trace option, virtual and wall clock); plot-trace turns the file into a
# PNG. Bad names, files and traces are refused with a clear message.
set -uo pipefail
sim=$1
plot=$(cd "$(dirname "$0")/../../tools" && pwd)/plot-trace
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
check() { # name, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]"
        fail=1
    fi
}
# A condition that must hold: name, then the test.
holds() {
    local name=$1
    shift
    if ! "$@"; then
        echo "FAIL $name"
        fail=1
    fi
}
rows() { tail -n +2 "$1" | wc -l | tr -d ' '; }
# Every row one second after the one before.
consecutive() { awk -F, 'NR > 2 && $1 != prev + 1 { bad = 1 } { prev = $1 } END { exit bad }' "$1"; }
# Column `2` of the last row.
last() { tail -n 1 "$1" | cut -d, -f"$2"; }

# --- Console command in virtual time: methane at 50 %LEL, then 130 %LEL, ----
# which suspends the bead with alarm levels 1 to 3 set.
names="gas.readout[4] gas.status[4] i2c_gas[4].a0 i2c_gas[4].a1 i2c_gas[4].a2 sim.interrupts"
cat >"$dir/run.k730" <<SCRIPT
press right
wait 40
trace $dir/gas.csv $names
gas pl 50
wait 20
gas pl 130
wait 10
trace
trace off
wait 3
trace
quit
SCRIPT
out=$("$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null 2>&1)
check "console run exit" 0 "$?"
check "console status lines" \
    "Trace: $dir/gas.csv, 6 values, 0 rows
Trace: $dir/gas.csv, 6 values, 30 rows
Trace stopped: $dir/gas.csv, 30 rows
Trace: off" "$(grep '^Trace' <<<"$out")"
csv=$dir/gas.csv
check "header" "time,${names// /,}" "$(head -n 1 "$csv")"
# 30 s of time base after the start, nothing after trace off.
check "rows" 30 "$(rows "$csv")"
holds "consecutive seconds" consecutive "$csv"
t0=$(sed -n 2p "$csv" | cut -d, -f1)
holds "first row after power-on + 40 s ($t0)" test "$t0" -gt 40 -a "$t0" -le 42
# Each row is taken as the time base completes its second.
holds "time is interrupts / 1440" awk -F, 'NR > 1 && $7 != $1 * 1440 { bad = 1 } END { exit bad }' "$csv"
# Row n holds second t0 + n - 1: clean air, 50 %LEL after 20 s (tenths of
# %LEL), held at 150 %LEL with levels 1 to 3 once suspended.
row() { sed -n "$(($1 + 1))p" "$csv" | cut -d, -f"$2"; }
r=$(row 1 2)
holds "clean air at the start ($r)" test "$r" -ge -5 -a "$r" -le 5
r=$(row 20 2)
holds "50 %LEL after 20 s ($r)" test "$r" -ge 495 -a "$r" -le 505
r=$(last "$csv" 2)
holds "held over range at the end ($r)" test "$r" -ge 1495 -a "$r" -le 1505
holds "levels 1 to 3 at the end" test $(($(last "$csv" 3) & 7)) -eq 7
holds "no alarm level in clean air" test $(($(row 1 3) & 7)) -eq 0
a0=$(last "$csv" 4) a1=$(last "$csv" 5) a2=$(last "$csv" 6)
holds "thresholds ordered ($a0 $a1 $a2)" test 0 -lt "$a0" -a "$a0" -lt "$a1" -a "$a1" -lt "$a2"

# --- plot-trace on it. -------------------------------------------------------
out=$("$plot" -o "$dir/gas.png" "$csv" 2>&1)
check "plot exit" 0 "$?"
check "plot prints its output" "$dir/gas.png" "$out"
check "PNG signature" "89504e470d0a1a0a" "$(head -c 8 "$dir/gas.png" | od -An -tx1 | tr -d ' \n')"
check "PNG reads back" "PNG" "$(identify -format '%m' "$dir/gas.png" 2>&1)"
holds "PNG has content" test "$(stat -c %s "$dir/gas.png")" -gt 5000
check "PNG size" "1000x" "$(identify -format '%wx' "$dir/gas.png")"
check "no temporary files left" "" "$(find "$dir" -name '.plot-trace.*')"
# Default output name: the trace's with .png.
"$plot" "$csv" >/dev/null
check "default output" "PNG" "$(identify -format '%m' "$dir/gas.png" 2>&1)"

# --- Colours: one per quantity, a threshold in its quantity's colour. --------
cat >"$dir/colours.csv" <<'CSV'
time,gas.readout[1],gas.readout[2],i2c_gas[1].a0,i2c_gas[2].a1,gas.stel[2],i2c_gas[2].stel,i2c_gas[3].a0,gas.status[2]
1,0,5,5,60,0,100,19,0
2,7,5,5,60,1,100,19,25
CSV
gp=$("$plot" --print-script "$dir/colours.csv")
check "print-script exit" 0 "$?"
colour() { # the colour of the line drawn from column $1
    grep -o "using 1:$1 with [^,]*lc rgb '[^']*'" <<<"$gp" | sed "s/.*rgb '//; s/'$//"
}
r1=$(colour 2) r2=$(colour 3) st=$(colour 6)
holds "readings and exposure in colours of their own ($r1 $r2 $st)" \
    test -n "$r1" -a -n "$r2" -a -n "$st" -a "$r1" != "$r2" -a "$r1" != "$st" -a "$r2" != "$st"
check "a0 in its reading's colour" "$r1" "$(colour 4)"
check "a1 in its reading's colour" "$r2" "$(colour 5)"
check "stel threshold in the colour of gas.stel" "$st" "$(colour 7)"
holds "threshold without its reading has a colour of its own" \
    test -n "$(colour 8)" -a "$(colour 8)" != "$r1" -a "$(colour 8)" != "$r2"
# The bit names ("gas.status[2] stel", 18 characters) fit in the left margin,
# the longest legend title in the right one.
holds "left margin holds the bit names" test "$(sed -n 's/^set lmargin //p' <<<"$gp")" -ge 20
holds "right margin holds the legend" test "$(sed -n 's/^set rmargin //p' <<<"$gp")" -ge 23
holds "legend beside the plots" grep -q '^set key outside right top' <<<"$gp"
check "nothing drawn with --print-script" "" "$(find "$dir" -name 'colours.png')"

# --- --trace from the command line, and refusals. ----------------------------
printf 'press right\nwait 5\nquit\n' >"$dir/short.k730"
"$sim" --headless --virtual-time --script "$dir/short.k730" \
    --trace "$dir/opt.csv" 'device.state,sec' </dev/null >/dev/null 2>&1
check "option run exit" 0 "$?"
check "option header" "time,device.state,sec" "$(head -n 1 "$dir/opt.csv")"
check "option rows in 5.3 s" 5 "$(rows "$dir/opt.csv")"

cases=(
    # what | command-line arguments | script | exit code | message
    "unknown option name|--trace $dir/bad.csv sec,nosuch.a,nosuch.b||2|--trace: Unknown value: nosuch.a, nosuch.b (get lists the names)"
    "option without names|--trace $dir/bad.csv||2|Missing argument to go with --trace"
    "unknown console name||trace $dir/bad.csv sec nosuch|1|bad.k730:1: Unknown value: nosuch (get lists the names)"
    "console file cannot open||trace $dir/no/such/dir.csv sec|1|bad.k730:1: Cannot open trace file $dir/no/such/dir.csv: No such file or directory"
    "console without names||trace $dir/bad.csv|1|bad.k730:1: Usage: trace FILE NAME... [every SECONDS]  |  trace off"
)
for c in "${cases[@]}"; do
    IFS='|' read -r what args script code msg <<<"$c"
    printf '%s\nquit\n' "$script" >"$dir/bad.k730"
    # shellcheck disable=SC2086
    err=$("$sim" --headless --virtual-time --script "$dir/bad.k730" $args </dev/null 2>&1)
    check "$what: exit" "$code" "$?"
    holds "$what: message [$err]" grep -qF -- "$msg" <<<"$err"
    holds "$what: no file" test ! -e "$dir/bad.csv"
done

# --- Wall clock: rows follow the time base there too. ------------------------
printf 'press right\nwait 2.5\nquit\n' >"$dir/wall.k730"
"$sim" --headless --script "$dir/wall.k730" --trace "$dir/wall.csv" sec </dev/null >/dev/null 2>&1
check "wall clock exit" 0 "$?"
holds "wall clock rows" test "$(rows "$dir/wall.csv")" -ge 1
holds "wall clock consecutive" consecutive "$dir/wall.csv"

# --- plot-trace refusals. ----------------------------------------------------
printf 'time\n1\n' >"$dir/only_time.csv"
printf 'time,sec\n' >"$dir/no_rows.csv"
printf 'a,b\n1,2\n' >"$dir/not_trace.csv"
: >"$dir/empty.csv"
plot_cases=(
    # file | exit code | message
    "$dir/missing.csv|1|plot-trace: $dir/missing.csv: no such file"
    "$dir/only_time.csv|1|plot-trace: $dir/only_time.csv: no value columns (only time)"
    "$dir/no_rows.csv|1|plot-trace: $dir/no_rows.csv: no data rows"
    "$dir/not_trace.csv|1|plot-trace: $dir/not_trace.csv: not a trace"
    "$dir/empty.csv|1|plot-trace: $dir/empty.csv: not a trace"
    "|2|plot-trace: no trace file given"
)
for c in "${plot_cases[@]}"; do
    IFS='|' read -r file code msg <<<"$c"
    err=$("$plot" ${file:+"$file"} 2>&1 >/dev/null)
    check "plot $file: exit" "$code" "$?"
    holds "plot $file: message [$err]" grep -qF -- "$msg" <<<"$err"
done
check "no PNG from refused traces" "" "$(find "$dir" -name '*.png' ! -name gas.png)"
"$plot" --help | grep -q '^Usage: plot-trace'
check "plot --help" 0 "$?"

[ $fail -eq 0 ] && echo "ok"
exit $fail
