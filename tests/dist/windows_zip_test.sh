#!/usr/bin/env bash
# windows_zip_test.sh DIST INTRO_TESTS: unpacks the Windows zip as a user
# would, reads its README.txt as Notepad would (CRLF plain text for Windows
# users: the version, which program, the start-up failure, nothing about
# building) and runs its 32-bit program under Wine with the desktop suite's
# own check (picture, sound, Escape, the failed start).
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
readme=$programs/README.txt
version=$(basename "$programs" | sed 's/^quarn-\(.*\)-windows$/\1/')
fail() { echo "FAIL: README.txt $*"; exit 1; }
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l < "$readme")" ] || fail "has lines that do not end in CRLF"
! LC_ALL=C grep -q $'[^\t\r -~]' "$readme" || fail "is not plain ASCII text"
for wanted in "$version" 'x86\quarn.exe' 'x64\quarn.exe' "Direct Draw Init Failed" "16-bit colour" \
    "compatibility mode" "Escape" "quarn-$version-web.zip" "quarn_${version}_amd64.deb"; do
    grep -qiF -- "$wanted" "$readme" || fail "does not mention $wanted"
done
! grep -qiE 'make |cmake|apt-get|sudo|```|\]\(' "$readme" || fail "talks about building or is markdown"

# The suite skips a program it cannot find; here that is a failure.
out=$(QUARN_WINDOWS_PROGRAMS="$programs" "$intro_tests" \
    --gtest_filter='Desktop/WindowsBuildUnderWine.*/x86' 2>&1) || { echo "$out"; exit 1; }
echo "$out" | grep -q '^\[  PASSED  \] 1 test' && ! echo "$out" | grep -q '^\[  SKIPPED \]' ||
    { echo "$out"; echo "FAIL: the x86 program did not run"; exit 1; }
