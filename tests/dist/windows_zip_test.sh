#!/usr/bin/env bash
# windows_zip_test.sh DIST INTRO_TESTS: unpacks the Windows zip as a user
# would and runs its 32-bit program under Wine with the desktop suite's own
# check (picture, sound, Escape, the failed start).
set -euo pipefail
dist=$1 intro_tests=$2
zip=$(ls "$dist"/quarn-*-windows.zip 2> /dev/null) || { echo "skipped: no Windows zip in $dist"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
unzip -q "$zip" -d "$root"
programs=$(echo "$root"/quarn-*-windows)
for f in x86/quarn.exe x64/quarn.exe README.txt; do
    [ -f "$programs/$f" ] || { echo "FAIL: $f missing from the zip"; exit 1; }
done
# The suite skips a program it cannot find; here that is a failure.
out=$(QUARN_WINDOWS_PROGRAMS="$programs" "$intro_tests" \
    --gtest_filter='Desktop/WindowsBuildUnderWine.*/x86' 2>&1) || { echo "$out"; exit 1; }
echo "$out" | grep -q '^\[  PASSED  \] 1 test' && ! echo "$out" | grep -q '^\[  SKIPPED \]' ||
    { echo "$out"; echo "FAIL: the x86 program did not run"; exit 1; }
