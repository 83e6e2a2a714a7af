#!/usr/bin/env bash
# Instruction counts of the real-time benchmark's scenario under callgrind
# (repeatable, unlike wall time): the total and the TOP (default 25) functions
# by their own cost. Build with -g for file names (Release flags otherwise).
# Usage: bench/profile_realtime.sh BUILD/k730sim [TOP] [OUT]
set -euo pipefail
sim=$1
top=${2:-25}
out=${3:-$(mktemp)}
here=$(cd "$(dirname "$0")" && pwd)
valgrind --tool=callgrind --callgrind-out-file="$out" \
    "$sim" --headless --virtual-time --script "$here/standard_hour.k730" >/dev/null 2>"$out.err"
grep 'refs:' "$out.err" | sed 's/.*refs: */instructions: /'
callgrind_annotate "$out" 2>/dev/null | awk -v top="$top" '
    /file:function/ { on = 1; getline; next }
    on && NF && n < top { sub(/ \[.*\]$/, ""); print; n++ }'
echo "callgrind output: $out"
