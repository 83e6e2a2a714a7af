#!/usr/bin/env bash
# The README's examples for PC software, taken from the README as it stands
# and run as written: pyserial on a pty:PATH link, k730com against listen:PORT
# and as the server the simulator connects to, the sniffer, the Python harness.
set -euo pipefail
sim=$1
build=$(cd "$(dirname "$sim")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
readme=$here/../../README.md
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
say_fail() { echo "FAIL $*"; fail=1; }
# python3 is Debian's, with python3-serial.
mkdir "$dir/bin"
ln -s /usr/bin/python3 "$dir/bin/python3"
export PATH=$dir/bin:$build:$build/tools:$PATH
export PYTHONPATH=$here/../../tools/python PYTHONDONTWRITEBYTECODE=1

# Each block between <!-- pc-example NAME --> and its end marker becomes file NAME.
awk -v dir="$dir" '/<!-- pc-example / { name = $3; next }
     /<!-- end-pc-example -->/ { name = ""; next }
     name != "" && !/^```/ { print > (dir "/" name) }' "$readme"
for f in on.k730 pty.sh listen.sh client.sh sniffer.sh harness.sh; do
    [ -s "$dir/$f" ] || { echo "README has no example $f"; exit 1; }
done

run() { # example, then patterns its output must have
    local example=$1
    shift
    echo "== $example"
    (cd "$dir" && timeout 120 bash "$example" </dev/null) >"$dir/$example.out" 2>&1 ||
        say_fail "$example: exit $?"
    cat "$dir/$example.out"
    for pattern in "$@"; do
        grep -qE -- "$pattern" "$dir/$example.out" || say_fail "$example: no line matching [$pattern]"
    done
}

run pty.sh '^Frame\(obj=1, type=0xc0, data=4b37333000.*check_ok=True\)$'
[ ! -e /tmp/k730port ] || say_fail "pty.sh: the link outlived the simulator"
run listen.sh '^obj 1 data 36: 4b 37 33 30 00 ' '^obj 30 data 88: '
run client.sh '^obj 1 data 36: 4b 37 33 30 00 ' '^Serial: connected to 127\.0\.0\.1:9900$'
run sniffer.sh 'PC>K730 v3 obj 1 type 00 read len 0 check good \| 4f 52 4e 33 01 00 00 30 62$' \
    'K730>PC v3 obj 1 type c0 data len 36 check good \| 4f 52 4e 33 01 c0 24 '
run harness.sh "^b'K730'$" '^145000000[5-6]$'
exit $fail
