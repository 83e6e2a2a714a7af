#!/usr/bin/env bash
# Every C++ source of the project is formatted as .clang-format says.
set -euo pipefail
cd "$1"
find lib firmware sim script ui app tools tests bench -name '*.cpp' -o -name '*.h' |
    xargs clang-format --dry-run -Werror
