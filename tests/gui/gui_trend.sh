#!/usr/bin/env bash
# The Trend window opened from the Show menu with the mouse and keys, and
# what it shows after H2S above its alarm 2 and too little O2: readings,
# units and alarm states (virtual time, so the minutes pass quickly). Pictures
# of it and of the main window measuring in clean air are kept.
#   gui_trend.sh K730SIM FAKE_INPUT ARTEFACT_DIR
set -euo pipefail
sim=$1
fake=$2
keep=$3
. "$(dirname "$0")/steps.sh"

cat >"$out/run.k730" <<SCRIPT
press right
waitfor device.state == 6 120
echo STEP open
waitfor window.trend == 1 3600
wait 2
ui label K730_Simulator EC3
ui shot K730_Simulator $out/face.png
gas ec1 20
gas ec3 18 5
waitfor gas.status[1].al2 == 1 30
wait 90
ui get Trend Readings
ui shot Trend $out/trend.png
quit
SCRIPT

drive() {
    "$sim" --virtual-time --script "$out/run.k730" --log "$out/sim.log" \
        >"$out/console.txt" 2>"$out/errors.txt" &
    pid=$!
    # "Show" in the menu bar, then Trend, the ninth of its items.
    at open && "$fake" "K730 Simulator*" focus click 60 12 sleep 300 \
        key Down key Down key Down key Down key Down key Down key Down key Down key Down \
        key Return
    wait "$pid"
}

run_drive
mkdir -p "$keep"
cp "$out/trend.png" "$out/face.png" "$keep/"
grep -qxF "K730_Simulator EC3 label = O2 20.9 Vol%" "$c" || fail "the O2 dial's label"
for line in "H2S 20 ppm AL1 AL2" "CO 0 ppm" "O2 18.0 Vol% AL1" "CH4 0.0 %LEL"; do
    grep -qxF "$line" "$c" || fail "missing: $line"
done
# The alarm periods are tinted: the picture has the tint's colour.
colours=$(convert "$out/trend.png" -format %c histogram:info:-)
grep -q '#FFD7D7' <<<"$colours" || fail "no alarm tint in the picture"
echo "ok"
