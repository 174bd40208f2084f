#!/usr/bin/env bash
# warp_instructions.sh [EFFECTS_BENCH]: RenderWarp's instructions per pixel,
# counted by callgrind over the benchmark's run of a fixed number of frames
# (BM_RenderWarp/iterations:N, N read from its report). Reported, never
# asserted.
set -euo pipefail
bench=${1:-build/release/bench/effects/effects_bench}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
report=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$log" \
  --toggle-collect='RenderWarp*' "$bench" --benchmark_filter='BM_RenderWarp/iterations:' \
  --benchmark_format=json)
frames=$(awk -F': *' '/"iterations"/ { sub(/,/, "", $2); print $2; exit }' <<<"$report")
pixels=$(awk -F': *' '/"pixels_per_frame"/ { print $2 + 0; exit }' <<<"$report")
instructions=$(awk '/Collected :/ { print $NF }' "$log")
awk -v i="$instructions" -v f="$frames" -v p="$pixels" 'BEGIN {
  printf "RenderWarp: %.2f instructions per pixel (callgrind, %d frames of %d pixels)\n", i / (f * p), f, p }'
