#!/usr/bin/env bash
# A test binary run by hand: its listing names each test once (ctest finds the
# tests by it), and a whole run starts each listed test in a process of its
# own and passes.
set -uo pipefail
bin=$1
listing=$("$bin" --gtest_list_tests) || { echo "FAIL: listing exits $?"; exit 1; }
listed=$(grep -c '^  ' <<<"$listing")
suites=$(grep -v '^ ' <<<"$listing" | sort | uniq -d)
if [ "$listed" -lt 2 ] || [ -n "$suites" ]; then
    echo "FAIL: listing of $listed tests, repeated suites [$suites]"
    exit 1
fi
out=$("$bin" 2>&1); rc=$?
if [ "$rc" != 0 ] || ! grep -qF "[==========] $listed test(s), each in a process of its own." <<<"$out"; then
    echo "FAIL: whole run rc=$rc, $listed listed; output:"
    echo "$out" | tail -20
    exit 1
fi
echo "ok: $listed tests, each alone"
