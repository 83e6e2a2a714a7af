#!/usr/bin/env bash
# What the tool windows do, done from the headless console: temperature,
# charger, status flag override, language, debug actions, watch list, device
# memory.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/run.k730" <<'SCRIPT'
press right
wait 3
expect sim.running == 1
get tmp.t[0]
env temp 45
wait 5
get tmp.t[0]
env charger on
wait 1
expect pin.charger == 1
env charger off
wait 1
expect pin.charger == 0
statusflags set AL1 STEL
wait 2
get gas.status[2]
statusflags on 2
wait 2
expect gas.status[2] == 9
get gas.status[0]
get gas.status[1]
get gas.status[3]
get gas.status[4]
statusflags
statusflags off
get int.device_options
debug-actions sdcard-check
get int.device_options
language es
expect sim.language_group == 2
expect sprache == 2
unwatch all
watch sec tmp.t[0]
watch
wait 2
watch
pl100vol 40
env
save-eeprom eep_int_non_smart.bin
quit
SCRIPT
(cd "$dir" && "$sim" --headless --virtual-time --script run.k730 </dev/null >out.txt)
c=$dir/out.txt
cat "$c"
value() { grep "^$1 = " "$c" | sed -n "${2:-1}p" | sed 's/.* = //'; }

t0=$(value 'tmp.t\[0\]' 1)
t1=$(value 'tmp.t\[0\]' 2)
[ "$t0" -lt 300 ] && [ "$t1" -ge 430 ] && [ "$t1" -le 470 ]
# The flags wait for the override, which replaces sensor 2's word only.
[ "$(value 'gas.status\[2\]' 1)" != 9 ]
for s in 0 1 3 4; do
    [ "$(value "gas.status\\[$s\\]")" != 9 ]
done
grep -qx 'override on, sensor 2, flags 0x0009 (AL1+STEL)' "$c"
o0=$(value int.device_options 1)
o1=$(value int.device_options 2)
[ $((o1)) = $((o0 | 4)) ]
# The watch list is read afresh each time.
[ "$(grep -c '^sec = ' "$c")" = 2 ]
[ "$(grep '^sec = ' "$c" | sed -n 1p)" != "$(grep '^sec = ' "$c" | sed -n 2p)" ]
grep -qx 'pl 40' "$c"
[ "$(stat -c %s "$dir/eep_int_non_smart.bin")" = 32768 ]

# Startup config freeze: the firmware draws its notice and waits while set.
printf 'debug-actions freeze on\npress right\nwait 5\ndump\nwait 2\ndump\ndebug-actions freeze off\nwait 5\ndump\nquit\n' \
    >"$dir/freeze.k730"
"$sim" --headless --virtual-time --script "$dir/freeze.k730" </dev/null >"$dir/freeze.txt"
[ "$(wc -l <"$dir/freeze.txt")" = 195 ]
grep -q '#' <(sed -n 1,65p "$dir/freeze.txt")
cmp <(sed -n 1,65p "$dir/freeze.txt") <(sed -n 66,130p "$dir/freeze.txt")
! cmp -s <(sed -n 1,65p "$dir/freeze.txt") <(sed -n 131,195p "$dir/freeze.txt")

# Spanish shows what French shows at the same moment of a run; German not.
for lang in fr es de; do
    printf 'press right\nwait 20\nlanguage %s\nwait 1\ndump\nquit\n' "$lang" >"$dir/lang.k730"
    "$sim" --headless --virtual-time --script "$dir/lang.k730" </dev/null >"$dir/display_$lang.txt"
    grep -q '#' "$dir/display_$lang.txt"
done
cmp "$dir/display_fr.txt" "$dir/display_es.txt"
! cmp -s "$dir/display_fr.txt" "$dir/display_de.txt"
echo ok
