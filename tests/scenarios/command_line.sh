#!/usr/bin/env bash
# Help, option messages and exit codes of the executable itself.
set -uo pipefail
sim=$1
fail=0
check() { # name, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]"
        fail=1
    fi
}

# -h prints the usage and never opens a window, whatever the display.
out=$(DISPLAY=:9999 "$sim" -h); rc=$?
check "help exit code" 0 "$rc"
check "help first line" "Usage: K7xxSim.exe ..." "$(head -1 <<<"$out")"
check "help line 21" "  -lazydays   <bitmask>    (Anti-Lazy days)" "$(sed -n 21p <<<"$out")"

out=$(DISPLAY=:9999 "$sim" -bogus -h); rc=$?
check "unknown option" "Unknown option: -bogus" "$(head -1 <<<"$out")"
check "unknown option exit" 0 "$rc"

# The simulator's own options are strict: a typo must not run on defaults.
out=$("$sim" --headless --virtual-tim </dev/null); rc=$?
check "unknown own option" "Unknown option: --virtual-tim (--help lists the options)" "$out"
check "unknown own option exit" 2 "$rc"
out=$("$sim" --headless --virtual-time --start-time 2026-13-01T00:00:00 </dev/null); rc=$?
check "bad start time" "--start-time: Cannot use 2026-13-01T00:00:00: expected YYYY-MM-DDTHH:MM:SS from 1980-01-01T00:00:00 to 2099-12-31T23:59:59" "$out"
check "bad start time exit" 2 "$rc"

out=$("$sim" -ec1); rc=$?
check "missing argument" "Missing argument to go with -ec1" "$out"
check "missing argument exit" 2 "$rc"

out=$("$sim" --headless --script /nonexistent.k730 </dev/null 2>&1); rc=$?
check "missing script" "Cannot open script /nonexistent.k730" "$out"
check "missing script exit" 2 "$rc"

# Without a display the simulator falls back to the headless console.
out=$(env -u DISPLAY "$sim" --virtual-time <<<"quit 3"); rc=$?
check "no display exit" 3 "$rc"
check "no display note" "No display available: running headless (console on stdin)." "$out"

exit $fail
