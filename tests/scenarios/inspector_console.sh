#!/usr/bin/env bash
# The inspector's commands typed into the headless console: output on
# stdout, errors on stderr, and at a terminal the run goes on after an error.
set -uo pipefail
sim=$1
fail=0
out=$(printf '%s\n' 'gastab2 *' 'gt 9' 'lt 4' 'eep int 0 20' 'eep ec1 0 20' 'gastab2' \
    'gas pl 2.5x' '' 'fly' 'log one two' 'quit 3' |
    /usr/bin/python3 "$(dirname "$0")/../support/at_terminal.py" "$sim" --headless --virtual-time 2>"${TMPDIR:-/tmp}/k730_insp_err.$$")
rc=$?
err=$(cat "${TMPDIR:-/tmp}/k730_insp_err.$$")
rm -f "${TMPDIR:-/tmp}/k730_insp_err.$$"

[ "$rc" = 3 ] || { echo "FAIL rc=$rc"; fail=1; }
# Five sensor lines under the two headers, then the dump of twenty bytes.
if [ "$(grep -c '(sen #[0-4])$' <<<"$out")" != 5 ] || ! grep -qx 'Gas table:' <<<"$out" ||
    ! grep -qx '  ga  ge  lel  pot' <<<"$out"; then
    echo "FAIL gastab2 output: [$out]"
    fail=1
fi
dump=$(grep -A2 -x 'EEPROM int:' <<<"$out")
if [ "$(sed -n 2p <<<"$dump" | wc -w)" != 16 ] || [ "$(sed -n 3p <<<"$dump" | wc -w)" != 4 ]; then
    echo "FAIL eep dump: [$dump]"
    fail=1
fi
for e in "stdin:2: Arg error: out of range" "stdin:3: Arg error: out of range" \
    "stdin:5: Arg error: unknown EEPROM id 'ec1'" \
    "stdin:6: Script error: Arg error: 1 argument needed" \
    "stdin:7: Error: invalid argument 2" "stdin:9: Unknown command: fly (help lists the commands)"; do
    grep -qxF -- "$e" <<<"$err" || { echo "FAIL missing error [$e] in [$err]"; fail=1; }
done
[ "$(wc -l <<<"$err")" = 6 ] || { echo "FAIL extra errors: [$err]"; fail=1; }
exit $fail
