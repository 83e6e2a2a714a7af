#!/usr/bin/env bash
# The README's example scenario, taken from the README as it stands and run as
# written; its screenshot is kept in artefacts/ for the README's pictures.
set -euo pipefail
sim=$1
readme="$(dirname "$0")/../../README.md"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

awk '/<!-- example-scenario -->/ { on = 1; next }
     /<!-- end-example-scenario -->/ { on = 0 }
     on && !/^```/ { print }' "$readme" >"$dir/example.k730"
grep -q '^press right' "$dir/example.k730"

(cd "$dir" && "$sim" --headless --virtual-time --script example.k730 </dev/null)
file "$dir/h2s_alarm.png" | grep -q 'PNG image data, 264 x 130'
mkdir -p artefacts
cp "$dir/h2s_alarm.png" artefacts/
echo ok
