#!/usr/bin/env bash
# "Save EEPROM as..." asks for the file in a dialog titled "Save EEPROM",
# offering "eep_int_non_smart.bin"; the name typed there gets the whole memory.
# The run starts in French (-fr), which the language buttons show.
#   gui_save_eeprom_as.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The dialog holds the script until it is answered.
cat >"$out/run.k730" <<'SCRIPT'
ui get Screenshot French
press right
wait 2
ui menu File/Save_EEPROM_as...
quit
SCRIPT

(
    cd "$out"
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
        set -e
        sim=$1 fake=$2 out=$3
        "$sim" -fr --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" &
        pid=$!
        # The offered name loses ".bin" and gets "x.bin" instead.
        "$fake" "Save EEPROM" wait sleep 500 focus \
            key-down End key-up End \
            key-down BackSpace key-up BackSpace key-down BackSpace key-up BackSpace \
            key-down BackSpace key-up BackSpace key-down BackSpace key-up BackSpace \
            type x key-down period key-up period type bin sleep 300 \
            key-down Return key-up Return
        wait $pid
    ' _ "$sim" "$fake" "$out"
)
# The language buttons start at the command line's language.
grep -qx "Screenshot French = 1" "$out/console.txt"
[ "$(stat -c %s "$out/eep_int_non_smartx.bin")" = 32768 ]
[ ! -e "$out/eep_int_non_smart.bin" ]
echo "ok"
