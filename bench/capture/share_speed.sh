#!/usr/bin/env bash
# share_speed.sh [TOOL] [FRAMES] [RUNS]: the video to share, `capture -o
# intro.mp4` (1080p, H.264 + AAC at the defaults), in multiples of real time
# on this machine's cores, beside the ffmpeg command line encoding the same
# frames and sound with the same settings in the same run: the capture should
# take at most 1.1 times ffmpeg's time. The frames come from a lossless 1080p
# capture, converted once to yuv420p on a tmpfs so that ffmpeg only encodes.
# Each of RUNS rounds (default 5) times both one after the other, and the
# medians are reported, with the load of the machine before and after.
# BASELINE=OTHER-TOOL times another build's capture in the same rounds, to
# compare a change side by side. Then the default length, a whole pass of
# the song (PASS=0 leaves it out). Reported, never asserted.
set -euo pipefail
tool=${1:-build/release/tools/quarn-tool}
frames=${2:-600}
runs=${3:-5}
baseline=${BASELINE:-}
out=$(mktemp -d /dev/shm/quarn-share.XXXXXX)
trap 'rm -rf "$out"' EXIT
real=$(echo "$frames / 60" | bc -l)

wall() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }
median() { printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
load() { cut -d' ' -f1 /proc/loadavg; }

"$tool" capture -q --frames "$frames" --size 1080p -o "$out/ref.mkv" --audio "$out/ref.wav"
ffmpeg -v error -i "$out/ref.mkv" -pix_fmt yuv420p -f rawvideo "$out/ref.yuv"
rm "$out/ref.mkv"

before=$(load)
captures=() encodes=() baselines=()
for ((run = 0; run < runs; ++run)); do
  captures+=("$(wall "$tool" capture -q --frames "$frames" -o "$out/a.mp4")")
  encodes+=("$(wall ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 60 -i "$out/ref.yuv" \
    -i "$out/ref.wav" -c:v libx264 -preset veryfast -tune animation -crf 18 -c:a aac \
    -aac_coder fast -b:a 128k -ac 1 -movflags +faststart -y "$out/b.mp4")")
  if [ -n "$baseline" ]; then
    baselines+=("$(wall "$baseline" capture -q --frames "$frames" -o "$out/c.mp4")")
  fi
done
capture=$(median "${captures[@]}")
encode=$(median "${encodes[@]}")
echo "$frames frames at 1080p ($(printf %.2f "$real") s of intro), $(nproc) cores, load $before -> $(load)," \
  "medians of $runs"
printf "capture -o a.mp4   %7.2f s  %6.2fx real time  (%s)\n" "$capture" \
  "$(echo "$real / $capture" | bc -l)" "${captures[*]}"
printf "ffmpeg, same frames %6.2f s  %6.2fx real time  (%s)\n" "$encode" \
  "$(echo "$real / $encode" | bc -l)" "${encodes[*]}"
printf "capture / ffmpeg    %6.2f (target at most 1.1)\n" "$(echo "$capture / $encode" | bc -l)"
if [ -n "$baseline" ]; then
  base=$(median "${baselines[@]}")
  printf "baseline capture   %7.2f s  (%s), / ffmpeg %.2f\n" "$base" "${baselines[*]}" \
    "$(echo "$base / $encode" | bc -l)"
fi
rm -f "$out"/*

[ "${PASS:-1}" = 0 ] && exit 0
pass=$(wall "$tool" capture -q -o "$out/intro.mp4")
printf "capture -o intro.mp4 (one pass, 107.52 s): %.2f s, %.2fx real time, %d bytes\n" "$pass" \
  "$(echo "107.52 / $pass" | bc -l)" "$(stat -c %s "$out/intro.mp4")"
