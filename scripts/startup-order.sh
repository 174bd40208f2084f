#!/usr/bin/env bash
# scripts/startup-order.sh [BUILD]: writes tools/startup_order.txt, the
# functions short quarn-tool runs execute (start-up, option parsing, gif,
# info, exit), which the linker lays next to each other so that a command
# touches fewer pages of the program. Run it on a release build (default
# build/release) after large changes to what a command runs at start; a
# stale list only lays out less well. Needs valgrind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release}/tools/quarn-tool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run.%p" "$tool" "$@" \
    > /dev/null 2>&1 || true
}
run --version
run --help
run gif "$root/resources/background.gif" "$work/dump"
run info "$root/resources/song.qmod"

sed -nE 's/^c?fn=\([0-9]+\) //p' "$work"/run.* | sort -u > "$work/ran"
nm --defined-only "$tool" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u > "$work/defined"
comm -12 "$work/ran" "$work/defined" > "$root/tools/startup_order.txt"
echo "$(wc -l < "$root/tools/startup_order.txt") functions in tools/startup_order.txt"
