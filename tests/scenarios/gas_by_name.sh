#!/usr/bin/env bash
# gas takes the name of a fitted sensor's gas (case ignored) as well as the
# input: gas CO 100 is gas ec2 100 to the byte, each gas reads in its unit,
# and a gas no fitted sensor measures is refused with the fitted ones named.
set -uo pipefail
source "$(dirname "$0")/../support/scenario_dir.sh"
on=$'press right\nwaitfor device.state == 6 120'
for g in "ec2 100" "CO 100"; do
    printf '%s\n' "$on" "gas $g" 'wait 10' 'get gas.readout[2]' quit >"run.k730"
    "$sim" --headless --virtual-time --script run.k730 --log "${g% *}.log" </dev/null \
        >"${g% *}.out" 2>&1 || { echo "FAIL gas $g: $(cat "${g% *}.out")"; fail=1; }
done
cmp -s ec2.log CO.log && cmp -s ec2.out CO.out || { echo "FAIL gas CO differs from gas ec2"; fail=1; }
grep -qx 'gas.readout\[2\] = 100' CO.out || { echo "FAIL CO reading: $(cat CO.out)"; fail=1; }

# Readings in tenths for O2 (Vol%) and CH4 (%LEL), whole ppm for H2S.
printf '%s\n' "$on" 'gas h2s 20' 'gas O2 19.0' 'gas ch4 50' 'wait 10' 'expect gas.readout[1] == 20' \
    'expect gas.readout[3] == 190' 'expect gas.readout[4] == 500' 'gas NO2 5' >names.k730
out=$("$sim" --headless --virtual-time --script names.k730 </dev/null 2>&1); rc=$?
want="names.k730:10: No fitted sensor measures NO2; fitted: ec1 H2S ppm, ec2 CO ppm, ec3 O2 Vol%, pl CH4 %LEL"
[ "$rc" = 1 ] && [ "$out" = "$want" ] || { echo "FAIL names: rc=$rc [$out]"; fail=1; }

# Before power-on the memory is not loaded: names are refused, inputs work.
printf '%s\n' 'gas ec1 5' 'gas CO 5' >off.k730
out=$("$sim" --headless --virtual-time --script off.k730 </dev/null 2>&1); rc=$?
[ "$rc" = 1 ] && grep -qF "off.k730:2: No gas is known by name before the instrument is on" <<<"$out" ||
    { echo "FAIL before power-on: rc=$rc [$out]"; fail=1; }
out=$(printf 'help gas\n' | "$sim" --headless --virtual-time 2>&1)
grep -qF "ec3 O2 Vol%" <<<"$out" || { echo "FAIL help gas: [$out]"; fail=1; }
exit $fail
