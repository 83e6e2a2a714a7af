#!/usr/bin/env bash
# Virtual time is deterministic: the gas-levels journey run twice, the second
# time under another time zone and locale, gives byte-identical simulator logs,
# console output and screenshots.
set -euo pipefail
sim=$1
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
