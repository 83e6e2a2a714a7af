#!/usr/bin/env bash
# clock set moves the clock chip; the firmware takes the new time at its next
# minutely read: its seconds counter and the monitor's clock follow.
set -uo pipefail
source "$(dirname "$0")/../support/scenario_dir.sh"
# 1483278300 is 2027-01-01 13:45:00 in seconds since 1980.
printf '%s\n' 'press right' 'waitfor device.state == 6 120' 'expect-text 08:01' \
    'clock set 2027-01-01T13:45:00' 'wait 61' 'expect sec >= 1483278360' \
    'expect sec <= 1483278362' 'expect-text 13:46' 'clock' 'clock set 2100-01-01T00:00:00' \
    >run.k730
out=$("$sim" --headless --virtual-time --script run.k730 </dev/null 2>&1); rc=$?
want='Clock: 2027-01-01T13:45:00
Clock: 2027-01-01T13:46:01
run.k730:10: Usage: clock [set YYYY-MM-DDTHH:MM:SS]   (1980-01-01T00:00:00 to 2099-12-31T23:59:59)'
[ "$rc" = 1 ] && [ "$out" = "$want" ] || { echo "FAIL: rc=$rc [$out]"; exit 1; }
