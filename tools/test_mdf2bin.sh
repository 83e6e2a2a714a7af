#!/usr/bin/env bash
# mdf2bin as a process: compile, info, help, and failures that leave no file.
set -uo pipefail
tool=$1
source_dir=$2
fail=0
check() { # name, expected, actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]"
        fail=1
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ec=$source_dir/data/sensors/ec_co.mdf

# A good description compiles into the whole image, its first kilobyte mirrored.
"$tool" "$ec" "$work/ec.bin" >"$work/out" 2>"$work/err"; rc=$?
check "compile exit" 0 "$rc"
check "compile stdout" "" "$(cat "$work/out")"
check "compile stderr" "" "$(cat "$work/err")"
check "image size" 4096 "$(stat -c %s "$work/ec.bin" 2>/dev/null)"
# Directory entry of the sensor head: length 18 at 215, then c1, c0.
check "head entry" "12 00 d7 2d 2b" "$(od -An -tx1 -N5 "$work/ec.bin" | xargs)"
cmp -s <(head -c 1024 "$work/ec.bin") <(tail -c +1025 "$work/ec.bin" | head -c 1024)
check "mirror" 0 $?
check "no leftovers" "ec.bin err out" "$(ls "$work" | xargs)"

out=$("$tool" --info "$ec"); rc=$?
check "info exit" 0 "$rc"
check "info text" $'Sensortype: EC/PL\nMK-Nr.    : 341-02\nRanges    : 1' "$out"

out=$("$tool" --info "$source_dir/tests/lib/data/ir_v1.mdf"); rc=$?
check "ir info" $'Sensortype: IR\nMK-Nr.    : 610-03\nRanges    : 1' "$out"

out=$("$tool" --help); rc=$?
check "help exit" 0 "$rc"
check "help text" "Usage: mdf2bin IN.mdf OUT.bin   compile a memory description into an image" \
    "$(head -1 <<<"$out")"

# Failures: message on stderr, non-zero exit, no output file and no temporary.
sed 's/^ga *= *56.*/ga = 0x100/' "$ec" >"$work/bad.mdf"
"$tool" "$work/bad.mdf" "$work/bad.bin" >"$work/out" 2>"$work/err"; rc=$?
check "bad value exit" 1 "$rc"
check "bad value message" "mdf2bin: Value must be within 0...255: 0x100" "$(cat "$work/err")"
check "bad value stdout" "" "$(cat "$work/out")"
check "bad value no file" "bad.mdf ec.bin err out" "$(ls "$work" | xargs)"

# A failed run leaves an existing target as it was.
cp "$work/ec.bin" "$work/keep.bin"
"$tool" "$work/bad.mdf" "$work/keep.bin" 2>/dev/null; rc=$?
check "keep exit" 1 "$rc"
cmp -s "$work/ec.bin" "$work/keep.bin"
check "keep unchanged" 0 $?

"$tool" "$work/missing.mdf" "$work/missing.bin" 2>"$work/err"; rc=$?
check "missing input exit" 1 "$rc"
check "missing input message" "mdf2bin: Read error" "$(cat "$work/err")"
check "missing input no file" no "$([ -e "$work/missing.bin" ] && echo yes || echo no)"

printf '[ecmk]\nversion = 1 = 2\n' >"$work/twoeq.mdf"
out=$("$tool" --info "$work/twoeq.mdf" 2>&1); rc=$?
check "parse error exit" 1 "$rc"
check "parse error message" "mdf2bin: Parse error in line 2: Expected exactly one '=' in key = value" \
    "$out"

"$tool" "$ec" "$work/no/such/dir/ec.bin" 2>"$work/err"; rc=$?
check "unwritable exit" 1 "$rc"
check "unwritable message" "mdf2bin: cannot write $work/no/such/dir/ec.bin: No such file or directory" \
    "$(cat "$work/err")"

"$tool" "$ec" 2>"$work/err"; rc=$?
check "usage exit" 2 "$rc"
check "usage on stderr" "Usage: mdf2bin IN.mdf OUT.bin   compile a memory description into an image" \
    "$(head -1 "$work/err")"

"$tool" --bogus "$ec" 2>/dev/null; rc=$?
check "unknown option exit" 2 "$rc"

exit $fail
