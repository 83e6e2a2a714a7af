#!/usr/bin/env bash
# k730-run over the project's scenario suite: every script passes, the JUnit
# report is one a JUnit reader takes, and a broken script is reported by name
# and line, with its files kept and a non-zero exit code.
set -uo pipefail
scenarios=$(cd "$(dirname "$0")" && pwd)
source "$scenarios/../support/scenario_dir.sh"
run=${K730_RUN:?the k730-run program}
scripts=("$scenarios"/*.k730)

# Reads a report as a JUnit consumer does; prints tests, failures and the
# failure messages, or fails.
read_junit() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag == "testsuites", root.tag
suites = root.findall("testsuite")
assert len(suites) == 1
cases = suites[0].findall("testcase")
assert int(suites[0].get("tests")) == len(cases) == int(root.get("tests"))
failed = [c for c in cases if c.find("failure") is not None]
assert int(suites[0].get("failures")) == len(failed)
for c in cases:
    assert c.get("name") and c.get("classname") and float(c.get("time")) >= 0
print(len(cases), len(failed))
for c in failed:
    print(c.get("name"), "|", c.find("failure").get("message"))
PY
}

out=$("$run" --sim "$sim" -j 2 --junit suite.xml "${scripts[@]}" 2>&1); rc=$?
[ "$rc" = 0 ] || { echo "FAIL suite: rc=$rc [$out]"; fail=1; }
[ "$(grep -c '^pass  ' <<<"$out")" = "${#scripts[@]}" ] || { echo "FAIL pass lines: [$out]"; fail=1; }
grep -qx "${#scripts[@]} scripts: ${#scripts[@]} passed, 0 failed (wall [0-9.]* s)" <<<"$out" ||
    { echo "FAIL summary: [$out]"; fail=1; }
grep -qE '^pass  .*/keys\.k730  \(simulated [0-9]+\.[0-9] s, wall [0-9.]+ s\)$' <<<"$out" ||
    { echo "FAIL line format: [$out]"; fail=1; }
report=$(read_junit suite.xml) || { echo "FAIL report unreadable"; fail=1; }
[ "$report" = "${#scripts[@]} 0" ] || { echo "FAIL report: [$report]"; fail=1; }

# A broken script among good ones.
printf '%s\n' 'press right' 'waitfor device.state == 6 120' 'expekt device.state == 6' >broken.k730
printf '%s\n' 'press right' 'wait 2' 'shot seen.png' 'waitfor-text "Alarm 9" 1' >late.k730
out=$("$run" --sim "$sim" --junit mixed.xml --keep kept "${scripts[0]}" broken.k730 late.k730 \
    2>&1); rc=$?
[ "$rc" = 1 ] || { echo "FAIL mixed exit code: $rc"; fail=1; }
grep -qxF "      broken.k730:3: Unknown command: expekt (help lists the commands)" <<<"$out" ||
    { echo "FAIL broken line not named: [$out]"; fail=1; }
grep -qxF '      late.k730:4: Text not on the screen within 1 s: "Alarm 9"' <<<"$out" ||
    { echo "FAIL late line not named: [$out]"; fail=1; }
grep -qx "3 scripts: 1 passed, 2 failed (wall [0-9.]* s)" <<<"$out" || { echo "FAIL summary: [$out]"; fail=1; }
report=$(read_junit mixed.xml) || { echo "FAIL mixed report unreadable"; fail=1; }
grep -qxF "broken.k730 | broken.k730:3: Unknown command: expekt (help lists the commands)" \
    <<<"$report" || { echo "FAIL mixed report: [$report]"; fail=1; }
[ "$(head -1 <<<"$report")" = "3 2" ] || { echo "FAIL mixed counts: [$report]"; fail=1; }
# The failed runs' log, output and pictures are kept; the passed run's are not.
for f in kept/broken/run.log kept/broken/stderr.txt kept/late/seen.png kept/late/stdout.txt; do
    [ -s "$f" ] || { echo "FAIL not kept: $f"; fail=1; }
done
grep -q "Run ended after .* s of simulated time (exit code 1)" kept/broken/run.log ||
    { echo "FAIL log end: $(tail -2 kept/broken/run.log)"; fail=1; }
[ "$(ls kept)" = $'broken\nlate' ] || { echo "FAIL kept too much: $(ls kept)"; fail=1; }

# Usage errors.
out=$("$run" 2>&1); rc=$?
[ "$rc" = 2 ] && [ "$out" = "k730-run: no script given (--help for usage)" ] ||
    { echo "FAIL no script: rc=$rc [$out]"; fail=1; }
out=$("$run" -j 0 x.k730 2>&1); rc=$?
[ "$rc" = 2 ] && grep -qF -- "-j: 0 is not a number from 1 to 256" <<<"$out" ||
    { echo "FAIL -j 0: rc=$rc [$out]"; fail=1; }
exit $fail
