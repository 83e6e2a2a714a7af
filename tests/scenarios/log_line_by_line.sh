#!/usr/bin/env bash
# The log is written line by line: a run killed without warning keeps every
# line it logged before, and no half line.
set -uo pipefail
sim=$1
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
cd "$dir" || exit 1
printf '%s\n' 'press right' 'waitfor device.state == 6 120' 'echo ready' 'wait 1000000' >run.k730
mkfifo out
"$sim" --headless --virtual-time --script run.k730 --log run.log </dev/null >out 2>&1 &
pid=$!
# The monitor is on once "ready" is printed; the run then goes on for days.
read -r -t 60 line <out
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=
fail=0
[ "$line" = ready ] || { echo "FAIL no ready line: [$line]"; fail=1; }
grep -qx "New device state: 6" run.log || { echo "FAIL the last state is lost"; fail=1; }
[ "$(tail -c 1 run.log | od -An -c | tr -d ' ')" = '\n' ] ||
    { echo "FAIL half a line at the end: [$(tail -c 80 run.log)]"; fail=1; }
exit $fail
