#!/usr/bin/env bash
# render_cores.sh [QUARN_TOOL [SONG]]: `quarn-tool render SONG -o /dev/null`
# on 1, 2, 3, 5 and 15 CPUs (taskset), each run beside one on the first of
# those CPUs alone, which renders on one thread: medians and ranges of the
# wall times over RUNS runs (default 9) and the threaded render's speed as
# seconds of song per second. CPUS lists the CPUs to take them from, in
# order (default 0 to 14); counts above what it holds are left out.
# Reported, never asserted.
set -euo pipefail
tool=${1:-build/release/tools/quarn-tool}
song=${2:-resources/song.qmod}
runs=${RUNS:-9}
IFS=, read -r -a cpus <<<"${CPUS:-0,1,2,3,4,5,6,7,8,9,10,11,12,13,14}"
# The length of one pass, from info's "one pass: M:SS.SS (N ticks)".
seconds=$("$tool" info "$song" | awk '/^one pass:/ { n = split($3, p, ":"); print p[1] * 60 + p[2] }')

microseconds() {  # CPU-LIST: one render's wall time, timed by a shell that
    # already runs on those CPUs with its own clock, so that neither taskset
    # nor a clock-reading process is timed with the command
    # shellcheck disable=SC2016
    taskset -c "$1" bash -c 'start=${EPOCHREALTIME/[.,]/}
        "$0" render "$1" -o /dev/null
        echo $((${EPOCHREALTIME/[.,]/} - start))' "$tool" "$song"
}

summary() {  # microseconds, one a line: "median ms (min-max)"
    sort -n | awk '{ t[NR] = $1 / 1000 } END {
      printf "%6.2f ms (%.2f-%.2f)", t[int((NR + 1) / 2)], t[1], t[NR] }'
}

for count in 1 2 3 5 15; do
    ((count <= ${#cpus[@]})) || continue
    set=$(IFS=,; echo "${cpus[*]:0:count}")
    one=() threaded=()
    for ((run = 0; run < runs; ++run)); do
        one+=("$(microseconds "${cpus[0]}")")
        threaded+=("$(microseconds "$set")")
    done
    median=$(printf '%s\n' "${threaded[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
    printf "render on %2d CPUs (%s): %s; one thread %s; %s x real time\n" "$count" "$set" \
        "$(printf '%s\n' "${threaded[@]}" | summary)" "$(printf '%s\n' "${one[@]}" | summary)" \
        "$(awk -v s="${seconds:-0}" -v t="$median" 'BEGIN { printf "%.0f", s * 1e6 / t }')"
done
