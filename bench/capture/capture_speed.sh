#!/usr/bin/env bash
# capture_speed.sh [TOOL] [FRAMES]: quarn-tool capture's speed against real
# time (FRAMES / 60 s) for each output format, written to a tmpfs so the disk
# is not what is measured, and its peak memory for a 10- and a 60-minute
# capture. The raw rows stand beside their floor, frame_floor (one copy and
# one write of each frame), and the raw capture on one CPU. Reported, never
# asserted. CPUS=LIST (taskset's form, say 5-9) runs every row on those CPUs
# and the one-CPU row on the first of them, so that runs sharing a machine
# can each keep to their own; unset, the rows use every CPU and the one-CPU
# row CPU 0.
set -euo pipefail
tool=${1:-build/release/tools/quarn-tool}
frames=${2:-3600}
cpus=${CPUS:-}
one=${cpus:-0}
one=${one%%[-,]*}
pinned=()
[ -n "$cpus" ] && pinned=(taskset -c "$cpus")
floor=$(dirname "$tool")/../bench/capture/frame_floor
out=$(mktemp -d /dev/shm/quarn-capture.XXXXXX)
trap 'rm -rf "$out"' EXIT
real=$(echo "scale=3; $frames / 60" | bc)

timed() {  # NAME COMMAND...: wall and CPU seconds, speed, threads busy on average
  local name=$1; shift
  local times start end
  start=$(date +%s.%N)  # to the millisecond: time's own wall figure has centiseconds
  times=$( { /usr/bin/time -f "%U %S" "${pinned[@]}" "$@" >/dev/null; } 2>&1 | tail -1)
  end=$(date +%s.%N)
  read -r user sys <<<"$times"
  wall=$(echo "$end - $start" | bc -l)
  printf "%-12s %7.3f s wall %7.2f s cpu  %6.1fx real time  %4.1f cores busy\n" "$name" "$wall" \
    "$(echo "$user + $sys" | bc -l)" "$(echo "$real / $wall" | bc -l)" \
    "$(echo "($user + $sys) / $wall" | bc -l)"
  rm -f "$out"/*
}

run() { local name=$1; shift; timed "$name" "$tool" capture --frames "$frames" "$@"; }

echo "capture of $frames frames ($real s of intro at 60 fps), $(${pinned[@]} nproc) cores"
timed raw-floor "$floor" "$frames" /dev/null
run raw -o /dev/null --format raw
timed raw-1-cpu taskset -c "$one" "$tool" capture --frames "$frames" -o /dev/null --format raw
run raw-tmpfs -o "$out/a.raw"
run y4m -o "$out/a.y4m"
run mkv -o "$out/a.mkv"
run mkv-ffv1 -o "$out/a.mkv" --codec ffv1
run mp4 -o "$out/a.mp4"
run webm -o "$out/a.webm"

for minutes in 10 60; do
  peak=$( { /usr/bin/time -f "%M" "${pinned[@]}" "$tool" capture --frames $((minutes * 3600)) -o /dev/null \
             --format raw --audio "$out/a.wav" >/dev/null; } 2>&1 | tail -1)
  echo "peak memory of a $minutes-minute raw capture with sound: $peak KB"
  rm -f "$out"/*
done
