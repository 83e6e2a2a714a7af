#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer. Any report fails the test that triggered it.
# Usage: scripts/sanitize-tests.sh [BUILD_DIR]   (default build-asan; JOBS=n)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-asan}
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh
start=$(date +%s)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK730_WERROR=ON -DK730_SANITIZE=ON \
    >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)

# A leak, an overflow or undefined behaviour ends the process with an error.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# A test that hangs fails after ten minutes instead of holding up the run.
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=$?
end=$(date +%s)
echo "Sanitizer suite: build $((built - start)) s, tests $((end - built)) s, result $status"
exit $status
