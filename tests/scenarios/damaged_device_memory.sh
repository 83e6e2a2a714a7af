#!/usr/bin/env bash
# A device memory image whose internal record is damaged: one bad copy is
# read from the other and the instrument measures; both copies bad stop the
# start at the critical error page (device state 8, error bit 0x04).
set -euo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

printf 'press right\nwait 0.5\nsave-eeprom good.bin\n' | "$sim" --headless --virtual-time >/dev/null
[ "$(stat -c %s good.bin)" -eq 32768 ]

# Inverts the byte at each offset given, in a copy of the good image.
spoil() {
    local out=$1
    shift
    cp good.bin "$out"
    for at in "$@"; do
        local b
        b=$(od -An -tu1 -j "$at" -N1 good.bin | tr -d ' ')
        printf "$(printf '\\%03o' $((255 - b)))" |
            dd of="$out" bs=1 seek="$at" conv=notrunc status=none
    done
}

mkdir EEPROMs
# Case: offsets spoilt (comma-separated), device state reached, device.errors then.
while read -r name offsets state errors; do
    # shellcheck disable=SC2086
    spoil EEPROMs/eep_int_non_smart.bin ${offsets//,/ }
    cmp -s good.bin EEPROMs/eep_int_non_smart.bin && { echo "$name: image unchanged"; exit 1; }
    cat >run.k730 <<SCRIPT
press right
waitfor device.state == $state 120
expect device.errors == $errors
quit
SCRIPT
    "$sim" --headless --virtual-time --script run.k730 --log "$name.log" </dev/null >/dev/null ||
        { echo "$name: not as expected"; tail -5 "$name.log"; exit 1; }
    grep -q 'Loading EEP Int1 from file EEPROMs/eep_int_non_smart.bin' "$name.log"
done <<'CASES'
main-copy 10 6 0
both-copies 10,1034 8 4
CASES
grep -qx 'Critical error 0x4' both-copies.log
echo "ok: one bad copy is repaired, both bad stop at the critical error page"
