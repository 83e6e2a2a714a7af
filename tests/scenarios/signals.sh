#!/usr/bin/env bash
# Ctrl-C, SIGTERM and SIGHUP end a run as quit does: the whole log is kept
# (its last line names the signal), the exit code is 128 + the signal, and a
# console waiting for a typed line does not hold the end up.
set -uo pipefail
sim=$1
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT
fail=0

# The log as it ends: every line whole, the last one naming the signal (in
# virtual time followed only by the line that tells the simulated time).
check_log() { # name, log, signal number, signal text
    local last
    last=$(grep -v '^Run ended after .* s of simulated time (exit code [0-9]*)$' "$2" | tail -n 1)
    if [ "$(tail -c 1 "$2" | od -An -tx1 | tr -d ' ')" != 0a ]; then
        echo "FAIL $1: the log ends in the middle of a line"
        fail=1
    elif [ "$last" != "Ended by signal $3 ($4)" ]; then
        echo "FAIL $1: last log line [$last]"
        fail=1
    fi
}

wait_for() { # file, pattern
    for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.05; done
    return 1
}

# A busy run: virtual time, the firmware writing its log as fast as it can.
printf 'press right\nwait 1000000\n' >"$dir/busy.k730"
for case in TERM:Terminated INT:Interrupt HUP:Hangup; do
    sig=${case%%:*}
    text=${case#*:}
    n=$(kill -l "$sig")
    "$sim" --headless --virtual-time --script "$dir/busy.k730" --log "$dir/busy_$sig.log" \
        </dev/null >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for "$dir/busy_$sig.log" 'New device state: 6' ||
        { echo "FAIL $sig: the instrument did not start"; fail=1; }
    kill -s "$sig" "$pid"
    wait "$pid"
    rc=$?
    [ "$rc" -eq $((128 + n)) ] || { echo "FAIL $sig: exit code $rc, wanted $((128 + n))"; fail=1; }
    check_log "busy $sig" "$dir/busy_$sig.log" "$n" "$text"
    echo "ok: SIG$sig after $(wc -l <"$dir/busy_$sig.log") log lines, exit code $rc"
done

# A console waiting for a typed line (virtual time stands still meanwhile).
mkfifo "$dir/typed"
exec 3<>"$dir/typed"
"$sim" --headless --virtual-time --log "$dir/idle.log" <"$dir/typed" >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
echo "press right" >&3
echo "wait 30" >&3
wait_for "$dir/idle.log" 'New device state' || { echo "FAIL idle: no start"; fail=1; }
sleep 0.5
kill -s TERM "$pid"
for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL idle: still running 2 s after SIGTERM"
    fail=1
fi
wait "$pid"
rc=$?
exec 3>&-
[ "$rc" -eq 143 ] || { echo "FAIL idle: exit code $rc"; fail=1; }
check_log "idle" "$dir/idle.log" 15 Terminated

# A log that cannot be written is an error at the start, not silence.
out=$("$sim" --headless --virtual-time --log /dev/full </dev/null 2>&1)
rc=$?
[ "$rc" -eq 2 ] && grep -qF "Cannot write log file /dev/full: not a regular file, pipe or terminal" <<<"$out" ||
    { echo "FAIL --log /dev/full: rc=$rc [$out]"; fail=1; }
exit $fail
