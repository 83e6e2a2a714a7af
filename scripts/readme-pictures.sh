#!/usr/bin/env bash
# Copies the pictures the README shows from a build's test artefacts (run
# `make test` first): the window measuring and the Trend window from the GUI
# trend test, the alarm from the README's example scenario, the exposure plot
# from the STEL and TWA journey.
#   scripts/readme-pictures.sh [BUILD]   (default: build)
set -euo pipefail
build=${1:-build}
root="$(cd "$(dirname "$0")/.." && pwd)"
pairs=(
    "$build/tests/gui/artefacts/face.png:docs/images/face.png"
    "$build/tests/gui/artefacts/trend.png:docs/images/trend.png"
    "$build/tests/scenarios/artefacts/h2s_alarm.png:docs/images/h2s_alarm.png"
    "$build/tests/scenarios/artefacts/stel_twa.png:docs/images/stel_twa.png"
)
for p in "${pairs[@]}"; do
    src=${p%%:*} dst=$root/${p#*:}
    if [ ! -s "$src" ]; then
        echo "readme-pictures: $src is missing; run make test first" >&2
        exit 1
    fi
done
mkdir -p "$root/docs/images"
for p in "${pairs[@]}"; do
    cp "${p%%:*}" "$root/${p#*:}.tmp" && mv "$root/${p#*:}.tmp" "$root/${p#*:}"
    echo "${p#*:}"
done
