#!/usr/bin/env bash
# The main window as a tester meets it without a window manager: a click on a
# face key presses it although another window had the keyboard, while the
# keyboard keys still need the focus; Escape does not end the run; closing
# the window asks first while the instrument is on. Tool windows open beside
# the main window, apart from each other, and open again where they were put.
#   gui_focus_close.sh K730SIM FAKE_INPUT
set -euo pipefail
sim=$1
fake=$2
. "$(dirname "$0")/steps.sh"

cat >"$out/run.k730" <<'SCRIPT'
press right
waitfor device.state != 0 20
show Charge
wait 0.5
echo STEP keyboard-elsewhere
wait 1
expect pin.key_left == 0
echo STEP click-left
waitfor pin.key_left == 1 10
expect face.keys == 1
echo STEP release-left
waitfor pin.key_left == 0 10
echo STEP key-j
waitfor pin.key_left == 1 10
echo STEP key-j-up
waitfor pin.key_left == 0 10
echo STEP escape
wait 1
expect sim.running == 1
show Additional_controls
show Sensor_status_flags
show Screenshot
wait 0.5
echo STEP where
wait 0.5
hide Charge
wait 0.3
show Charge
wait 0.5
echo STEP where-again
wait 0.5
echo STEP close-cancel
ui close K730_Simulator
expect sim.running == 1
echo STEP close-quit
ui close K730_Simulator
echo NOT-REACHED
quit 3
SCRIPT

drive() {
    "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" 2>"$out/errors.txt" &
    pid=$!
    main="K730 Simulator*"
    # The left key's centre: (90, 236) on the face, which starts 25 below the top.
    at keyboard-elsewhere && "$fake" Charge focus key-down j
    at click-left && "$fake" Charge key-up j && "$fake" "$main" down 90 261
    at release-left && "$fake" "$main" up 90 261
    at key-j && "$fake" "$main" key-down j
    at key-j-up && "$fake" "$main" key-up j
    at escape && "$fake" "$main" key Escape
    if at where; then
        for w in "$main" Charge "Additional controls" "Sensor status flags" Screenshot; do
            echo "$w|$("$fake" "$w" where)"
        done >"$out/where.txt"
        "$fake" Charge place 700 600
    fi
    at where-again && "$fake" Charge where >"$out/where_again.txt"
    at close-cancel && "$fake" "Quit K730 Simulator" wait focus key Escape
    at close-quit && "$fake" "Quit K730 Simulator" wait focus key Return
    wait "$pid"
}

run_drive
grep -qx "STEP close-quit" "$c" || fail "the run ended early"
! grep -q NOT-REACHED "$c" || fail "the simulator went on after Quit"

# No tool window over the main window or over another one.
cat "$out/where.txt"
mapfile -t rects <"$out/where.txt"
for ((i = 0; i < ${#rects[@]}; i++)); do
    read -r ax ay aw ah <<<"${rects[$i]#*|}"
    for ((j = i + 1; j < ${#rects[@]}; j++)); do
        read -r bx by bw bh <<<"${rects[$j]#*|}"
        if [ $ax -lt $((bx + bw)) ] && [ $bx -lt $((ax + aw)) ] &&
            [ $ay -lt $((by + bh)) ] && [ $by -lt $((ay + ah)) ]; then
            fail "${rects[$i]%%|*} and ${rects[$j]%%|*} overlap"
        fi
    done
done
read -r x y _ <"$out/where_again.txt"
[ "$x $y" = "700 600" ] || fail "Charge opened again at $x $y, not where it was put"
echo "ok"
