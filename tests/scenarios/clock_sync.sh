#!/usr/bin/env bash
# After power-on the bus carries the three devices and the main loop reads the
# clock once a minute.
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/run.k730" <<'SCRIPT'
expect i2c.slaves == 3
press right
wait 121
expect rtc.invalid == 0
quit
SCRIPT
"$sim" --headless --virtual-time --script "$dir/run.k730" --log "$dir/log" </dev/null
n=$(grep -cx 'Synchronizing clock' "$dir/log" || true)
if [ "$n" -ne 2 ]; then
    echo "expected 2 clock readings in 121 s, saw $n"
    exit 1
fi
echo "ok: $n clock readings"
