# Shared by the GUI tests that drive the window in steps: the console script
# prints "STEP NAME" where the driver is to act, and the driver waits for it.
# Sourced after `sim` and `fake` are set; makes `out`, a scratch folder
# removed at the end, and stops a simulator left running in `pid`.
out=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$out"' EXIT

# Waits for "STEP $1" on the console (at most 15 s); false when the
# simulator has ended first.
at() {
    for _ in $(seq 300); do
        grep -qxF -- "STEP $1" "$out/console.txt" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

c=$out/console.txt
fail() {
    echo "FAIL: $*"
    cat "$c" "$out/errors.txt"
    exit 1
}

# Runs the test's `drive` (which starts the simulator in the background, acts
# at its steps and waits for it) under a virtual X server in $out, passing it
# `out`, `sim`, `fake` and the variables named; fails on a non-zero exit code
# or console errors.
run_drive() {
    local rc=0
    (cd "$out" && xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
        "$(declare -p out sim fake "$@"); pid=; $(declare -f at drive); drive") || rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc"
    [ ! -s "$out/errors.txt" ] || fail "console errors"
}
