#!/usr/bin/env bash
# Power cycles in one run, headless in virtual time:
#  - resident memory (VmRSS) after each of CYCLES power cycles (default 50),
#    each switching off as the firmware does, off 1 s, on again to the monitor;
#    the figure is the growth from the 5th cycle to the last (target: none
#    beyond 64 KiB, i.e. flat once the first cycles have warmed the caches);
#  - the same cycles from a script, run twice: the two logs are identical;
#  - wall and CPU time of five hours switched off between two starts.
# Usage: bench/power_cycles.sh BUILD/k730sim [CYCLES]
set -euo pipefail
sim=${1:?usage: power_cycles.sh BUILD/k730sim [CYCLES]}
cycles=${2:-50}
dir=$(mktemp -d)
pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

script() { # the cycles as console lines
    echo "press right"
    echo "waitfor device.state == 6 120"
    for i in $(seq "$cycles"); do
        echo "power-cycle 1"
        echo "waitfor device.state == 6 120"
        echo "get power.cycles"
    done
    echo "quit"
}

# Memory: the console is fed line by line, VmRSS read after each cycle.
mkfifo "$dir/in"
"$sim" --headless --virtual-time --log "$dir/fifo.log" <"$dir/in" >"$dir/out" 2>&1 &
pid=$!
exec 3>"$dir/in"
rss=()
while IFS= read -r line; do
    printf '%s\n' "$line" >&3
    case $line in
    "get power.cycles")
        n=$((${#rss[@]} + 1))
        for _ in $(seq 3000); do
            [ "$(grep -c '^power.cycles = ' "$dir/out")" -ge "$n" ] && break
            sleep 0.01
        done
        rss+=("$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")")
        ;;
    esac
done < <(script)
exec 3>&-
wait "$pid" || { echo "simulator failed"; tail "$dir/out"; exit 1; }
pid=
[ "$(grep -c '^power.cycles = ' "$dir/out")" -eq "$cycles" ] || { echo "cycles missing"; exit 1; }
first=${rss[4]:-${rss[0]}}
last=${rss[-1]}
max=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
echo "resident memory after cycles 1, 5, 10, $cycles: ${rss[0]}, $first, ${rss[9]:-?}, $last KiB" \
    "(max $max KiB)"
growth=$((last - first))
echo "growth from cycle 5 to $cycles: $growth KiB (target <= 64 KiB):" \
    "ratio $(awk -v g="$growth" 'BEGIN { printf "%.2f", (g <= 0 ? 64 : 64 / g) }')"

# Determinism: two runs of the same cycles give the same log, byte for byte.
script >"$dir/cycles.k730"
for run in 1 2; do
    "$sim" --headless --virtual-time --script "$dir/cycles.k730" --log "$dir/run$run.log" \
        </dev/null >/dev/null
done
if cmp -s "$dir/run1.log" "$dir/run2.log"; then
    echo "two runs of $cycles cycles: identical logs ($(wc -l <"$dir/run1.log") lines," \
        "$(grep -c '^Power on$' "$dir/run1.log") power-ons)"
else
    echo "two runs of $cycles cycles: logs DIFFER"
    exit 1
fi

# Five hours off: nothing runs, so virtual time jumps.
cat >"$dir/off.k730" <<'SCRIPT'
press right
waitfor device.state == 6 120
power off
wait 18000
press right
waitfor device.state == 6 120
quit
SCRIPT
start=$(date +%s%N)
/usr/bin/time -f '%U %S' -o "$dir/cpu" "$sim" --headless --virtual-time --script "$dir/off.k730" \
    --log "$dir/off.log" </dev/null >/dev/null
wall=$((($(date +%s%N) - start) / 1000000))
grep -qx 'Ausschaltdauer des Geraets: 5 Stunden.' "$dir/off.log" || { echo "5 h not booked"; exit 1; }
read -r user sys <"$dir/cpu"
echo "five hours off between two starts: wall $wall ms, CPU ${user}+${sys} s" \
    "(target < 1000 ms): ratio $(awk -v w="$wall" 'BEGIN { printf "%.2f", 1000 / w }')"
