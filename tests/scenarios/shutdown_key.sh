#!/usr/bin/env bash
# Switching off with the right key on the monitor: held for more than 4 s it
# starts the countdown; let go during the count the instrument stays on; held
# through the count it saves, plays the switch-off sound and drops the
# power-hold line (PORTD bit 6). The simulated power stays on, so the page
# then asks for the key to be let go ("BUTTON!").
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
language uk
press right
wait 70
expect device.state == 6
expect PORTD == 96

# Let go after 5 s: the countdown is cancelled.
press right 5000
wait 1
expect device.state == 6
expect PORTD == 96

# Held through the count: off.
press right 9000
wait 1
expect PORTD == 32
dump
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" \
    --log "$dir/log" </dev/null >"$dir/out"
# The countdown ran twice and switched off once, plainly.
[ "$(grep -c '^StopDevice$' "$dir/log")" -eq 2 ]
[ "$(grep -c '^Shutdown(' "$dir/log")" -eq 1 ]
grep -qx 'Shutdown(0)' "$dir/log"
# "BUTTON!" in font 33 on pages 3 and 4: rows 24 to 39 are not blank.
[ -n "$(sed -n 25,40p "$dir/out" | tr -d ' \n')" ]
[ -z "$(sed -n 1,24p "$dir/out" | tr -d ' \n')" ]
echo "ok: countdown cancelled by letting go, switched off when held through"
