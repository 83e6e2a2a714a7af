#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, and
# runs the installed programs from /usr/bin against the installed data: the
# simulator's help, a headless start to measuring with a sensor memory from
# /usr/share/k730sim, mdf2bin on the shipped descriptions, k730com in
# lockstep with the installed simulator, and the Python module k730sim from the
# system's python3. The package is removed afterwards
# unless KEEP=1.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
make --no-print-directory package BUILD="$build" >"${TMPDIR:-/tmp}/k730-package.log" 2>&1 ||
    { cat "${TMPDIR:-/tmp}/k730-package.log"; exit 1; }
deb=$(realpath "$(ls -t "$build"/k730sim_*.deb | head -1)")
echo "Package: $deb ($(stat -c %s "$deb") bytes)"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$deb" >/dev/null
work=$(mktemp -d)
cleanup() {
    rm -rf "$work"
    if [ "${KEEP:-0}" != 1 ]; then
        "${sudo_cmd[@]}" apt-get remove -y -q k730sim >/dev/null || true
    fi
}
trap cleanup EXIT

fail=0
check() { # what, command...
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok   $what"
    else
        echo "FAIL $what"
        sed 's/^/     /' "$work/out"
        fail=1
    fi
}

share=/usr/share/k730sim
check "k730sim --help from /usr/bin" \
    bash -c '[ "$(command -v k730sim)" = /usr/bin/k730sim ] && k730sim --help | grep -q -- --virtual-time'
check "installed data in $share" \
    test -f "$share/eeprom/default_image.ini" -a -f "$share/sensors/ec_co.mdf" -a -f "$share/sensors/pl_ch4.mdf"
# The sample sensor memory is loaded at power-on into the EC2 area (6144) and
# measures there.
check "k730sim measures with the installed CO sensor memory" \
    bash -c "cd '$work' && mdf2bin '$share/sensors/ec_co.mdf' co.bin &&
        printf 'press right\nwait 0.5\nsave-eeprom dev.bin\nwaitfor device.state == 6 120\nexpect sensors[2].state == 2\n' |
        k730sim --headless --virtual-time -ec2 '$share/sensors/ec_co.mdf' &&
        cmp -n 2048 co.bin <(tail -c +6145 dev.bin)"
check "mdf2bin compiles the installed descriptions" \
    bash -c "cd '$work' && for f in '$share'/sensors/*.mdf '$share'/eeprom/*.mdf; do
        mdf2bin \"\$f\" out.bin && [ -s out.bin ] || exit 1; done"
# The memory is loaded at power-on; the built-in image must be the one the
# installed description gives.
check "the installed description gives the simulator's built-in image" \
    bash -c "cd '$work' && mkeepimage '$share/eeprom/default_image.ini' image.bin &&
        printf 'press right\nwait 0.5\nsave-eeprom builtin.bin\n' | k730sim --headless --virtual-time &&
        cmp image.bin builtin.bin"
check "k730com drives the installed simulator" \
    bash -c "cd '$work' && k730com listen:0 console 'press right' \
        console 'waitfor device.state == 6 120' read 1 -- k730sim | grep -q '^  device \"K730\"'"
check "the Python module drives the installed simulator" \
    bash -c "cd '$work' && /usr/bin/python3 -c '
import k730sim
assert k730sim.__file__.startswith(\"/usr/lib/python3/\"), k730sim.__file__
with k730sim.Simulator() as sim:
    sim.console(\"press right\")
    sim.console(\"waitfor device.state == 6 120\")
    assert sim.request(1).data[:4] == b\"K730\"
'"
check "plot-trace is installed" test -x /usr/bin/plot-trace
check "k730-run runs a scenario with the installed simulator" \
    bash -c "cd '$work' && printf 'press right\nwaitfor-text H2S 120\n' >on.k730 &&
        k730-run --junit on.xml on.k730 | grep -q '^pass  on.k730' && grep -q 'failures=\"0\"' on.xml"
check "README in /usr/share/doc/k730sim" test -f /usr/share/doc/k730sim/README.md
exit $fail
