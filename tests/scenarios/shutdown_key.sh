#!/usr/bin/env bash
# Switching off with the right key on the monitor: held for more than 4 s it
# starts the countdown; let go during the count the instrument stays on; held
# through the count it saves, plays the switch-off sound and drops the
# power-hold line (PORTD bit 6). The key still holds the power, so the page
# then asks for it to be let go ("BUTTON!"); let go, the instrument is off.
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

# Held through the count: off once the key is let go.
autoshot on
press right 12000
expect power.on == 1
wait 1
expect power.on == 0
expect PORTD == 0
dump
quit
SCRIPT
(cd "$dir" && "$sim" --headless --virtual-time --script "$dir/run.k730" \
    --log "$dir/log" </dev/null >"$dir/out")
# The countdown ran twice and switched off once, plainly.
[ "$(grep -c '^StopDevice$' "$dir/log")" -eq 2 ]
[ "$(grep -c '^Shutdown(' "$dir/log")" -eq 1 ]
grep -qx 'Shutdown(0)' "$dir/log"
# "BUTTON!" showed while the key held the power; off, the display is blank.
ls "$dir"/Shot_*_auto_power_off_button.png >/dev/null
grep -qx 'Power off' "$dir/log"
[ -z "$(grep -v '^Shot_' "$dir/out" | tr -d ' \n')" ]
echo "ok: countdown cancelled by letting go, switched off when held through"
