#!/usr/bin/env bash
# trace ... every SECONDS: a 0.1 s trace has ten rows in every simulated
# second, each a tenth later than the one before, down to 0.01 s.
set -uo pipefail
source "$(dirname "$0")/../support/scenario_dir.sh"
printf '%s\n' 'press right' 'trace tenth.csv sim.interrupts every 0.1' 'wait 5' \
    'trace fine.csv sim.interrupts every 0.01' 'wait 2' 'trace off' 'trace x.csv sec every 0.001' \
    >run.k730
out=$("$sim" --headless --virtual-time --script run.k730 </dev/null 2>&1); rc=$?
[ "$rc" = 1 ] && grep -qF "run.k730:7: trace: every 0.001: seconds from 0.01 to 86400" <<<"$out" ||
    { echo "FAIL run: rc=$rc [$out]"; fail=1; }
# Rows per whole second (the part of the time before the point), full seconds only.
per_second() { tail -n +2 "$1" | cut -d, -f1 | cut -d. -f1 | sort -n | uniq -c | sed '1d;$d' |
    awk '{ print $1 }' | sort -u; }
[ "$(per_second tenth.csv)" = 10 ] || { echo "FAIL tenth: $(per_second tenth.csv)"; fail=1; }
[ "$(per_second fine.csv)" = 100 ] || { echo "FAIL hundredth: $(per_second fine.csv)"; fail=1; }
# Each row a tenth of a second (144 interrupts) after the one before.
steps=$(tail -n +2 tenth.csv | awk -F, 'NR > 1 { print $2 - last } { last = $2 }' | sort -u)
[ "$steps" = 144 ] || { echo "FAIL steps: [$steps]"; fail=1; }
grep -q '^3\.0,4320$' tenth.csv || { echo "FAIL time column: $(head -5 tenth.csv)"; fail=1; }
exit $fail
