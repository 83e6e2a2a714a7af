#!/usr/bin/env bash
# Sounds and light of a power-on, as the face shows them. The battery is read
# with the horn silent, and at power-on a reading is due: the start-up beep
# waits for it. The self test then plays the three alarm sounds, each with its
# backlight colour, and measuring starts with a one-second sound: a quiet tone
# sweeping down, no LEDs.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
press right 20
wait 0.1
expect horn.pending == 1
expect horn_sound == 0
expect sim.horn == 0
expect sim.bl_color == 1

# Self test: alarm 1 orange, alarm 2 and 3 red.
wait 4.5
expect horn_sound == 12
expect sim.bl_color == 2
wait 2.5
expect horn_sound == 13
expect sim.bl_color == 3
wait 3.8
expect horn_sound == 14
expect sim.bl_color == 3
wait 6
expect horn_sound == 0
expect sim.bl_color == 1

# Measuring starts after the sequence and the start-up zero offer.
wait 47.8
expect device.state == 6
expect horn_sound == 4
expect sim.horn == 150
expect TCCR0 == 27
expect sim.led1 == 0
expect sim.led2 == 0
wait 1
expect horn_sound == 0
expect sim.horn == 0
expect TCCR0 == 0
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" </dev/null
echo "ok: start-up beep, self test sounds and the measuring sound"
