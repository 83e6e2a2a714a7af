#!/usr/bin/env bash
# The example of the README's "Writing scenarios", taken from the README as it
# stands and run as written by k730-run, with the README's picture as its
# reference; against another screen's picture it fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/support/scenario_dir.sh"
run=${K730_RUN:?the k730-run program}
awk '/<!-- writing-scenarios-example -->/ { on = 1; next }
     /<!-- end-writing-scenarios-example -->/ { on = 0 }
     on && !/^```/ { print }' "$root/README.md" >co_alarm.k730
grep -q '^expect-shot co_alarm.png$' co_alarm.k730 || { echo "FAIL no example in the README"; exit 1; }
cp "$root/docs/images/co_alarm.png" .
out=$("$run" --sim "$sim" co_alarm.k730 2>&1) || { echo "FAIL example: [$out]"; fail=1; }

mkdir other && cp co_alarm.k730 other/ && cp "$root/docs/images/h2s_alarm.png" other/co_alarm.png
out=$("$run" --sim "$sim" other/co_alarm.k730 2>&1) && { echo "FAIL passed on another picture"; fail=1; }
grep -qF "other/co_alarm.k730:10: Screen differs from" <<<"$out" || { echo "FAIL message: [$out]"; fail=1; }
exit $fail
