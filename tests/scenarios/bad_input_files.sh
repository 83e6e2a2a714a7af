#!/usr/bin/env bash
# Bad image files and over-long paths on the command line, bad lines in a
# script: each named in a clear message, the simulator keeps running on what
# it had, and a script with a damaged line stops rather than run it.
set -uo pipefail
sim=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail=0
check() { # name, expected rc, text the output must contain
    if [ "$rc" != "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
        echo "FAIL $1: rc=$rc output=[$out]"
        fail=1
    fi
}

printf 'press right\nwait 3\nexpect device.state >= 1\nquit 0\n' >on.k730
printf '[ecmk]\nversion = 300\n' >broken.mdf
head -c 100 /dev/zero >short.bin
long=$(printf 'p%.0s' $(seq 1 300))

out=$("$sim" --headless --virtual-time -ec1 missing.bin -ec2 broken.mdf -ec3 short.bin \
    -cc "$dir" --script on.k730 </dev/null 2>&1); rc=$?
check "missing image" 0 "EC1 image missing.bin: not found, or not a regular file"
check "broken description" 0 "Error converting mdf->bin: "
check "short image" 0 "EC3 image short.bin: only 100 of 2048 bytes"
check "directory as image" 0 "CC image $dir: not found, or not a regular file"

out=$("$sim" --headless --virtual-time -ec1 "$long" --script on.k730 </dev/null 2>&1); rc=$?
check "long path" 0 "-ec1: path too long (at most 255 characters)"

printf 'wait 1\npress left\001\nquit 0\n' >ctl.k730
out=$("$sim" --headless --virtual-time --script ctl.k730 </dev/null 2>&1); rc=$?
check "control byte in a script" 1 "ctl.k730:2: Control character 0x01 in the line; not run"

{ printf 'wait 1\n'; head -c 5000 /dev/zero | tr '\0' 'w'; printf '\nquit 0\n'; } >long.k730
out=$("$sim" --headless --virtual-time --script long.k730 </dev/null 2>&1); rc=$?
check "long script line" 1 "long.k730:2: Line too long (4096 characters, at most 1000); not run"

# Typed lines only report the fault; the next line still runs.
out=$(printf 'fly\033[2J\nquit 5\n' |
    /usr/bin/python3 "$(dirname "$0")/../support/at_terminal.py" "$sim" --headless --virtual-time 2>&1); rc=$?
check "typed control byte" 5 "stdin:1: Control character 0x1B in the line; not run"

exit $fail
