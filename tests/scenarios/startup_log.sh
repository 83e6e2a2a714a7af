#!/usr/bin/env bash
# The main loop runs after power-on; a virtual-time run is reproducible.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
press right
wait 61
quit
SCRIPT
for i in 1 2; do
    "$sim" --headless --virtual-time --script "$dir/run.k730" \
        --log "$dir/log$i" </dev/null
done
grep -qx 'New device state: 1' "$dir/log1"
grep -qx 'operating_minutes = 1' "$dir/log1"
cmp "$dir/log1" "$dir/log2"
echo "ok: identical logs of $(wc -l <"$dir/log1") lines"
