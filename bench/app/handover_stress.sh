#!/bin/bash
# Stress measurement of the headless host's thread hand-over, not part of the
# suite: RUNS short captures (600 frames, raw, to /dev/null), JOBS at a time,
# while HOGS busy loops compete for the CPUs. Every capture hands control
# between the main thread and the sound feeder about 800 times, so a hand-over
# that is lost shows as a run whose wall time far exceeds its CPU time (or as
# one that never ends: each run is given LIMIT seconds, then killed).
#   bench/app/handover_stress.sh [TOOL]
#   environment: RUNS (5000), JOBS (5), HOGS (the CPUs to run on), LIMIT (60),
#                CPUS (empty: all; a taskset list such as 0-4 or 3 keeps the
#                captures and the hogs on those CPUs)
# Prints the runs, the longest wall time, the CPU time of that run and the
# total, and exits 1 when any run failed or took over SLOW seconds (10). The
# threads' stacks of a run still going after SLOW seconds are written to
# STACKS/stacks-PID.txt (STACKS: the current folder) with gdb, once.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${1:-$root/build/release/tools/quarn-tool}
runs=${RUNS:-5000}
jobs=${JOBS:-5}
limit=${LIMIT:-60}
slow=${SLOW:-10}
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
hogs=${HOGS:-$("${pin[@]}" nproc)}
out=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT

for ((i = 0; i < hogs; ++i)); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  pids+=($!)
done

# One capture: "status wall user+system" in seconds, a line of its own.
one_run() {
  local times status=0
  times=$({ TIMEFORMAT='%R %U %S'; time timeout "$limit" "${pin[@]}" "$tool" capture \
    --frames 600 -o /dev/null --format raw 2>/dev/null; } 2>&1) || status=$?
  read -r wall user sys <<<"$times"
  echo "$status $wall $(echo "$user + $sys" | bc)"
}
export -f one_run
export tool limit
export PIN="${pin[*]}"

# Every second: the stacks of each capture of this tool older than SLOW seconds.
stacks=${STACKS:-$PWD}
watch_slow() {
  while sleep 1; do
    for pid in $(pgrep -f "^$tool capture"); do
      [ -e "$stacks/stacks-$pid.txt" ] && continue
      age=$(ps -o etimes= -p "$pid" 2>/dev/null | tr -d ' ') || continue
      [ -n "$age" ] && [ "$age" -gt "$slow" ] || continue
      gdb -p "$pid" -batch -ex 'thread apply all bt' > "$stacks/stacks-$pid.txt" 2>&1
      echo "a capture still runs after $age s: $stacks/stacks-$pid.txt" >&2
    done
  done
}
if command -v gdb > /dev/null; then
  watch_slow &
  pids+=($!)
fi

start=$(date +%s)
seq "$runs" | xargs -P "$jobs" -I{} bash -c 'pin=($PIN); one_run' > "$out/runs.txt" &
pids+=($!)
wait "${pids[-1]}"
elapsed=$(($(date +%s) - start))

sort -k2,2 -g -r "$out/runs.txt" | awk -v elapsed="$elapsed" -v limit="$slow" '
  NR == 1 { wall = $2; cpu = $3 }
  { total += $3; if ($1 != 0) failed++; if ($2 > limit) slow++ }
  END {
    printf "runs %d, failed %d, over %d s %d\n", NR, failed, limit, slow
    printf "longest wall %.2f s (CPU %.2f s), CPU in all %.1f s, %d s elapsed\n",
           wall, cpu, total, elapsed
    exit (failed + slow > 0)
  }'
