#!/bin/sh
# Runs the fuzz targets of build/fuzz (cmake --preset fuzz), each for SECONDS
# seconds: scripts/fuzz.sh SECONDS [TARGET...] (default: all of them).
# The committed seeds in tests/fuzz/corpus/NAME are read, never written; what
# the fuzzer finds goes to build/fuzz/corpus/NAME, and an input that fails to
# build/fuzz/findings/NAME-*. Copy a fixed finding into the seed corpus so
# the suite replays it.
set -eu
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
[ $# -gt 0 ] || set -- gif_fuzz module_fuzz tga_fuzz notation_fuzz module_file_fuzz icon_fuzz option_fuzz \
  settings_fuzz
mkdir -p "$build/findings"
status=0
for target in "$@"; do
  mkdir -p "$build/corpus/$target"
  echo "== $target: $seconds s"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$root/tests/fuzz/corpus/$target" || status=1
done
exit $status
