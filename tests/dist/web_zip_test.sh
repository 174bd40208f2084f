#!/usr/bin/env bash
# web_zip_test.sh DIST BROWSER_TEST TOOL RESOURCES: unpacks the web zip as a
# user would and runs the browser test (in Chromium) on what came out; its
# README.txt names each page the zip holds.
set -euo pipefail
dist=$1 browser_test=$2 tool=$3 resources=$4
zip=$(ls "$dist"/quarn-*-web.zip 2> /dev/null) || { echo "skipped: no web zip in $dist"; exit 77; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
unzip -q "$zip" -d "$root"
page=$(echo "$root"/quarn-*-web)
for f in zorvan1999.html index.html quarn.wasm preview.png README.txt; do
    [ -f "$page/$f" ] || { echo "FAIL: $f missing"; exit 1; }
done
for f in index.html zorvan1999.html; do
    grep -qF "$f" "$page/README.txt" || { echo "FAIL: README.txt leaves out $f"; exit 1; }
done
python3 "$browser_test" --page "$page" --tool "$tool" --module "$resources/song.qmod" \
    --engines chromium
