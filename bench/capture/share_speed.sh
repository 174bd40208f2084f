#!/usr/bin/env bash
# share_speed.sh [TOOL] [FRAMES]: the video to share, `capture -o intro.mp4`
# (1080p, H.264 + AAC at the defaults), in multiples of real time on this
# machine's cores, beside the ffmpeg command line encoding the same frames
# and sound with the same settings in the same run: the capture should take
# at most 1.1 times ffmpeg's time. The frames come from a lossless 1080p
# capture, converted once to yuv420p on a tmpfs so that ffmpeg only encodes.
# Then the default length, a whole pass of the song. Reported, never asserted.
set -euo pipefail
tool=${1:-build/release/tools/quarn-tool}
frames=${2:-600}
out=$(mktemp -d /dev/shm/quarn-share.XXXXXX)
trap 'rm -rf "$out"' EXIT
real=$(echo "$frames / 60" | bc -l)

wall() { /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1; }

"$tool" capture -q --frames "$frames" --size 1080p -o "$out/ref.mkv" --audio "$out/ref.wav"
ffmpeg -v error -i "$out/ref.mkv" -pix_fmt yuv420p -f rawvideo "$out/ref.yuv"
rm "$out/ref.mkv"

capture=$(wall "$tool" capture -q --frames "$frames" -o "$out/a.mp4")
encode=$(wall ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 60 -i "$out/ref.yuv" \
  -i "$out/ref.wav" -c:v libx264 -preset veryfast -tune animation -crf 18 -c:a aac \
  -aac_coder fast -b:a 128k -ac 1 -movflags +faststart -y "$out/b.mp4")
echo "$frames frames at 1080p ($real s of intro), $(nproc) cores"
printf "capture -o a.mp4   %7.2f s  %6.2fx real time\n" "$capture" "$(echo "$real / $capture" | bc -l)"
printf "ffmpeg, same frames %6.2f s  %6.2fx real time\n" "$encode" "$(echo "$real / $encode" | bc -l)"
printf "capture / ffmpeg    %6.2f (target at most 1.1)\n" "$(echo "$capture / $encode" | bc -l)"
rm -f "$out"/*

pass=$(wall "$tool" capture -q -o "$out/intro.mp4")
printf "capture -o intro.mp4 (one pass, 107.52 s): %.2f s, %.2fx real time, %d bytes\n" "$pass" \
  "$(echo "107.52 / $pass" | bc -l)" "$(stat -c %s "$out/intro.mp4")"
