#!/usr/bin/env bash
# Virtual time is deterministic: the gas-levels journey run twice, the second
# time under another time zone and locale, gives byte-identical simulator logs,
# console output and screenshots. So does a docking-station bump test over
# the serial link, with the PC client running the simulator in lockstep: only
# the port number of the connection may differ.
set -euo pipefail
sim=$1
client=${K730COM:-$(dirname "$sim")/tools/k730com}
journey=$(cd "$(dirname "$0")" && pwd)/journey_gas_levels.k730
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

run() { # directory, then environment settings
    local d=$dir/$1
    shift
    mkdir "$d"
    (cd "$d" && env "$@" "$sim" --headless --virtual-time --log run.log \
        --script "$journey" </dev/null >out.txt 2>&1)
}
run a TZ=UTC
run b TZ=Pacific/Auckland LC_ALL=C.UTF-8

# The runs did something worth comparing.
grep -q '^New device state: 6$' "$dir/a/run.log"
shots=$(cd "$dir/a" && ls -- *.png)
[ "$(wc -l <<<"$shots")" -ge 10 ]
[ "$(cd "$dir/b" && ls -- *.png)" = "$shots" ]

cmp "$dir/a/run.log" "$dir/b/run.log"
cmp "$dir/a/out.txt" "$dir/b/out.txt"
for f in $shots; do
    cmp "$dir/a/$f" "$dir/b/$f"
done
echo "ok: two runs identical ($(wc -l <"$dir/a/run.log") log lines, $(wc -l <<<"$shots") screenshots)"

bumptest() { # directory, then environment settings
    local d=$dir/$1
    shift
    mkdir "$d"
    (cd "$d" && env "$@" "$client" --timeout 5000 listen:0 console "press right" \
        await 71 u8:21 at=3 is=1 within=150000 ds 2 s16:-1,s16:-1,s16:100,s16:-1,s16:-1 \
        ds 5 u8:50 await 71 u8:21 at=3 is=3 within=5000 console "gas 2 100 30" \
        await 71 u8:21 at=3 is=4 within=60000 dsread 22 \
        -- "$sim" --log run.log >out.txt 2>&1)
    sed -i -E 's/127\.0\.0\.1:[0-9]+/127.0.0.1:PORT/' "$d/run.log" "$d/out.txt"
}
bumptest c TZ=UTC
bumptest d TZ=Pacific/Auckland LC_ALL=C.UTF-8
grep -q '^  bump test status 2$' "$dir/c/out.txt"
cmp "$dir/c/run.log" "$dir/d/run.log"
cmp "$dir/c/out.txt" "$dir/d/out.txt"
echo "ok: two bump tests over the serial link identical ($(wc -l <"$dir/c/run.log") log lines)"
