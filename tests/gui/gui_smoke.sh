#!/usr/bin/env bash
# Starts the simulator with its window on a virtual X server, runs a script in
# it, plays key presses and clicks to the face, and checks what the window
# showed and what the simulator saw.
#   gui_smoke.sh K730SIM TEST_DIR FAKE_INPUT [ARTEFACT_DIR]
set -euo pipefail
sim=$1
here=$2
fake=$3
keep=${4:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The console watches the face for 15 s while the keys are played.
{
    cat "$here/gui_smoke.k730"
    for _ in $(seq 150); do
        echo "get face.keys"
        echo "get pin.key_left"
        echo "get pin.key_middle"
        echo "wait 0.1"
    done
    echo "shot $out/display.png"
    echo "quit"
} >"$out/run.k730"

xvfb-run -a -s "-screen 0 800x900x24" bash -c '
    set -e
    sim=$1 fake=$2 out=$3
    "$sim" --script "$out/run.k730" --log "$out/sim.log" >"$out/console.txt" &
    pid=$!
    # Model name and build date, as the compiler writes it ("Apr  3 2013").
    title=$("$fake" "K730 Simulator*" wait title)
    echo "$title" >"$out/title.txt"
    # The first poll: the instrument is on and the console is watching.
    for _ in $(seq 100); do
        grep -q "face.keys" "$out/console.txt" && break
        sleep 0.1
    done
    xwd -name "$title" -silent >"$out/window.xwd"
    xwd -root -silent >"$out/screen.xwd"
    # j holds the left key; a click on the middle key adds it (keys 0 and 1 = 3),
    # then a click on the left key alone (1).
    "$fake" "$title" focus key-down j sleep 1500 \
        down 202 261 sleep 1500 up 202 261 key-up j sleep 1000 \
        down 90 261 sleep 1500 up 90 261
    # At 1.5 times the size the middle key has moved to (303, 25 + 354) (2).
    "$fake" "$title" resize 600 775 sleep 500 down 303 379 sleep 1500 up 303 379
    xwd -name "$title" -silent >"$out/window_large.xwd"
    wait $pid
' _ "$sim" "$fake" "$out"

grep -qx 'New device state: 1' "$out/sim.log"
grep -Eqx 'K730 Simulator \([A-Z][a-z]{2} [ 123][0-9] [0-9]{4}\)' "$out/title.txt"

convert "xwd:$out/window.xwd" "$out/window.png"
convert "xwd:$out/screen.xwd" "$out/screen.png"
convert "xwd:$out/window_large.xwd" "$out/window_large.png"
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp "$out/window.png" "$out/window_large.png" "$out/screen.png" "$out/display.png" "$keep/"
fi

size() { identify -format '%wx%h' "$1"; }
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
colours() { convert "$1" -crop "$2" +repage -format '%k' info:; }

echo "window $(size "$out/window.png"), display shot $(size "$out/display.png")"
[ "$(size "$out/window.png")" = 400x525 ]
[ "$(size "$out/display.png")" = 264x130 ]
[ "$(size "$out/window_large.png")" = 600x775 ]
# The picture: rich in colours, the orange boot at the left edge.
[ "$(colours "$out/window.png" 400x500+0+25)" -gt 100 ]
[ "$(pixel "$out/window.png" 22 275)" != "$(pixel "$out/window.png" 200 275)" ]
# The display: dots and one background colour only.
[ "$(colours "$out/window.png" 264x130+70+110)" -le 2 ]
# The LEDs: grey when off, red when on.
for x in 145 255; do
    case "$(pixel "$out/window.png" $x 260)" in
    '#646464' | '#FF0000') ;;
    *) echo "LED at $x: $(pixel "$out/window.png" $x 260)"; exit 1 ;;
    esac
done
# The dials are drawn over their sockets.
[ "$(pixel "$out/window.png" 150 350)" != '#17191C' ]

grep -c 'face.keys = ' "$out/console.txt" | sed 's/^/face polls: /'
grep -qx 'face.keys = 1' "$out/console.txt"
grep -qx 'face.keys = 3' "$out/console.txt"
grep -qx 'face.keys = 2' "$out/console.txt"
[ "$(grep 'face.keys = ' "$out/console.txt" | tail -1)" = 'face.keys = 0' ]
# With the focus in the window the keys reach the firmware's pins.
grep -qx 'pin.key_left = 1' "$out/console.txt"
grep -qx 'pin.key_middle = 1' "$out/console.txt"
echo "ok"
