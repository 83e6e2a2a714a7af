#!/usr/bin/env bash
# Five hours switched off within one run: the next start books the time off
# ("Ausschaltdauer des Geraets: 5 Stunden."), adds it to the operating hours
# of the four sensors, and the clock chip ran on meanwhile.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
press right
waitfor device.state == 6 120
get sec
lt 0
power off
expect power.on == 0
wait 18000
expect power.on == 0
press right
waitfor device.state == 6 120
expect power.cycles == 1
get sec
lt 0
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" --log "$dir/log" </dev/null >"$dir/out"
fail() {
    echo "FAIL $*"
    cat "$dir/out"
    exit 1
}
[ "$(grep -c '^Ausschaltdauer des Geraets: ' "$dir/log")" -eq 2 ] || fail "not two starts"
grep -q '^Ausschaltdauer des Geraets: 5 Stunden\.$' "$dir/log" || fail "off time not booked"
# Each physical sensor counts the five hours.
[ "$(grep -c 'Erhöhe Betriebsstunden um 5 -> ' "$dir/log")" -eq 4 ] || fail "sensor hours"
mapfile -t ctr < <(awk '/\(phys sen #0\)/ {print $1}' "$dir/out")
[ "${#ctr[@]}" -eq 2 ] && [ $((ctr[1] - ctr[0])) -eq 5 ] || fail "sensor 0 hours ${ctr[*]}"
# The clock chip ran on: the firmware's time after the start is 5 h later.
mapfile -t sec < <(sed -n 's/^sec = //p' "$dir/out")
gap=$((sec[1] - sec[0]))
[ "$gap" -ge 18000 ] && [ "$gap" -le 18300 ] || fail "clock moved $gap s"
echo "ok: 5 hours off booked, sensor hours +5, clock ran on ($gap s)"
