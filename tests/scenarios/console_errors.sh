#!/usr/bin/env bash
# Script errors and failed expectations end the run with exit code 1 and name
# the source and line; typed errors at a terminal are only reported.
set -uo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
run() { # script text -> stdout+stderr, rc in $rc
    printf '%s\n' "$1" >"$dir/s.k730"
    out=$("$sim" --headless --virtual-time --script "$dir/s.k730" </dev/null 2>&1)
    rc=$?
}
expect_run() { # name, script, rc, text the output must contain
    run "$2"
    if [ "$rc" != "$3" ] || ! grep -qF -- "$4" <<<"$out"; then
        echo "FAIL $1: rc=$rc output=[$out]"
        fail=1
    fi
}

expect_run "unknown command" $'# comment\nfly away' 1 "s.k730:2: Unknown command: fly"
expect_run "bad press" "press up" 1 "Usage: press KEYS [MS]"
expect_run "bad wait" "wait -1" 1 "Usage: wait SECONDS"
# Spans that would overflow the simulated clock are refused, not run.
expect_run "press too long" "press left 666666666666666666" 1 "Usage: press KEYS [MS]"
expect_run "wait too long" "wait 1e300" 1 "Usage: wait SECONDS"
expect_run "waitfor too long" "waitfor device.state == 6 1e19" 1 "Usage: waitfor NAME OP VALUE"
expect_run "unknown value" "get nothing.here" 1 "Unknown value: nothing.here"
expect_run "bad operator" "expect device.state ~ 1" 1 "Unknown operator: ~"
expect_run "failed expectation" "expect device.state == 6" 1 \
    "Expectation failed: device.state == 6 (actual value 0)"
expect_run "get prints" $'get device.state\nquit 0' 0 "device.state = 0"
expect_run "get lists names" $'get\nquit' 0 "sim.led1"
expect_run "help lists commands" $'help\nquit' 0 "expect NAME OP VALUE"
expect_run "quit code" "quit 7" 7 ""
expect_run "quit code out of range" "quit 256" 1 "s.k730:1: quit: exit code 256 is outside 0 to 255"
expect_run "end of input quits" "wait 1" 0 ""
expect_run "bad waitfor" "waitfor device.state == 6" 1 "Usage: waitfor NAME OP VALUE SECONDS"
expect_run "waitfor unknown value" "waitfor no.such == 1 5" 1 "Unknown value: no.such"
expect_run "waitfor bad operator" "waitfor sim.interrupts ~ 1 5" 1 "Unknown operator: ~"
# The time base runs 1440 interrupts a second from power-on: reached after 2 s,
# not within 1 s.
expect_run "waitfor reached" $'press right 100\nwaitfor sim.interrupts >= 2880 5\nexpect sim.interrupts < 2900\nquit 0' 0 ""
expect_run "waitfor times out" $'press right 100\nwaitfor sim.interrupts >= 2880 1\nquit 0' 1 \
    "Condition not reached within 1 s: sim.interrupts >= 2880 (actual value"

# Piped input is a script: its first error ends the run and names the line.
out=$(printf 'wait 1\n# typo below\nexpekt device.state == 0\nquit 4\n' |
    "$sim" --headless --virtual-time 2>&1); rc=$?
if [ "$rc" != 1 ] || ! grep -qF "stdin:3: Unknown command: expekt" <<<"$out"; then
    echo "FAIL piped typo: rc=$rc output=[$out]"
    fail=1
fi
# So does a failed check, with the line it stands on.
out=$(printf 'wait 1\nexpect device.state == 6\n' | "$sim" --headless --virtual-time 2>&1); rc=$?
if [ "$rc" != 1 ] || ! grep -qF "stdin:2: Expectation failed: device.state == 6 (actual value 0)" <<<"$out"; then
    echo "FAIL piped expectation: rc=$rc output=[$out]"
    fail=1
fi
expect_run "waitfor names its line" $'wait 1\nwaitfor device.state == 6 2\nwait 5' 1 \
    "s.k730:2: Condition not reached within 2 s: device.state == 6 (actual value 0)"

# Lines typed at a terminal only report errors and go on.
terminal=$(dirname "$0")/../support/at_terminal.py
out=$(printf 'fly\nquit 4\n' | /usr/bin/python3 "$terminal" "$sim" --headless --virtual-time 2>&1); rc=$?
if [ "$rc" != 4 ] || ! grep -qF "stdin:1: Unknown command: fly" <<<"$out"; then
    echo "FAIL typed error: rc=$rc output=[$out]"
    fail=1
fi
exit $fail
