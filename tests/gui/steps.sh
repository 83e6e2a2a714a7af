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
