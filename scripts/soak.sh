#!/bin/sh
# Soak measurement, not part of the suite: one hour of virtual time of the
# intro captured with its sound to a file, the capture's resident memory
# sampled every 10 s. Memory must stay flat after the first minute and the
# sound must hold exactly 216000 / 60 x 44100 samples (one hour at 60 fps).
#   scripts/soak.sh [TOOL] [OUTDIR]   (defaults: the release build, a fresh temporary folder)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/release/tools/quarn-tool}
out=${2:-$(mktemp -d)}
audio="$out/soak.wav"
samples="$out/rss.txt"

"$tool" capture --seconds 3600 -o /dev/null --audio "$audio" &
pid=$!
start=$(date +%s)
: > "$samples"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && echo "$(( $(date +%s) - start )) $rss" >> "$samples"
  sleep 10
done
wait "$pid"

echo "RSS in KiB, every 10 s of wall time: $samples"
awk 'NR == 1 { first = $2 } { if ($2 > peak) peak = $2; last = $2 }
     END { printf "first %d KiB, peak %d KiB, last %d KiB, %d samples\n", first, peak, last, NR }' "$samples"
# The data chunk's length, after the 44-byte header of a 16-bit mono WAV.
bytes=$(( $(stat -c %s "$audio") - 44 ))
expected=$(( 216000 / 60 * 44100 ))
echo "audio: $(( bytes / 2 )) samples, expected $expected"
[ $(( bytes / 2 )) -eq "$expected" ]
