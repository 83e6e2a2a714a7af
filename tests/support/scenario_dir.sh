# Sourced by scenario tests: the simulator from the first argument, a scratch
# folder as the working directory (removed at exit) and the failure flag.
sim=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail=0
