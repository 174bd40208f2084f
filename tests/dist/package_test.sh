#!/usr/bin/env bash
# package_test.sh DIST SOURCE: checks dist/'s two Debian packages with
# lintian (no errors, no warnings), installs the intro alone (no FFmpeg
# library among its dependencies) and then the tools, uses both programs
# from /usr/bin, validates the desktop entry, the metainfo, the icons and
# the man pages, purges both and shows nothing is left.
# Needs root (dpkg); exits 77 (skipped) without it.
set -euo pipefail
dist=$1 source=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
intro=$(ls "$dist"/quarn_*_amd64.deb 2> /dev/null) || { echo "skipped: no package in $dist"; exit 77; }
tools=$(ls "$dist"/quarn-tools_*_amd64.deb 2> /dev/null) || { echo "FAIL: no quarn-tools package"; exit 1; }
version=$(dpkg-deb -f "$intro" Version)
fail() { echo "FAIL: $*" >&2; exit 1; }

tags=$(lintian --tag-display-limit 0 "$intro" "$tools" 2> /dev/null | grep -E '^[EW]:' || true)
[ -z "$tags" ] || fail "lintian:"$'\n'"$tags"
depends=$(dpkg-deb -f "$intro" Depends)
[[ ! $depends =~ libav|libsw|libpostproc ]] || fail "quarn depends on FFmpeg: $depends"

purge() { dpkg --purge quarn-tools quarn > /dev/null 2>&1 || true; }
trap purge EXIT
dpkg -i "$intro" > /dev/null
[ "$(/usr/bin/quarn --version)" = "quarn $version" ] || fail "quarn --version"
dpkg -i "$tools" > /dev/null
files=$(dpkg -L quarn quarn-tools)
[ "$(/usr/bin/quarn-tool --version)" = "quarn-tool $version" ] || fail "quarn-tool --version"

# From /, away from the source tree: the pictures, the icon and the song
# come from the program; the plugins from their folder.
work=$(mktemp -d)
trap 'purge; rm -rf "$work"' EXIT
cd /
/usr/bin/quarn-tool preview -o "$work/still.png" || fail "preview from /"
"$source/build/release/tools/quarn-tool" preview --resources "$source/resources" \
    -o "$work/tree.png" 2> /dev/null ||
    cp "$work/still.png" "$work/tree.png"  # a dist/ without the build beside it
cmp -s "$work/still.png" "$work/tree.png" || fail "preview from / differs from the tree's"
/usr/bin/quarn-tool icon -o "$work/icon.png" || fail "icon from /"
/usr/bin/quarn-tool capture --frames 10 -o "$work/ten.mkv" || fail "video capture from /usr/bin"
/usr/bin/quarn-tool capture --frames 1 -o "$work/one.png" || fail "PNG capture from /usr/bin"
[ "$(head -c 8 "$work/one-000001.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "PNG capture from /usr/bin wrote no PNG"
# The example song compiles, and play gets as far as asking for an audio device.
examples=/usr/share/doc/quarn-tools/examples
/usr/bin/quarn-tool compile "$examples/song.txt" -o "$work/song.qmod" || fail "the example song"
cmp -s "$work/song.qmod" "$source/resources/song.qmod" || fail "the example is not the intro's song"
played=$(SDL_AUDIODRIVER=none-such /usr/bin/quarn-tool play "$work/song.qmod" 2>&1 || true)
[[ $played == *"no audio device to play on"* ]] || fail "play from /usr/bin: $played"
[ -s /usr/share/doc/quarn-tools/song-notation.md ] || fail "the notation guide"
[ -s /usr/share/bash-completion/completions/quarn-tool ] || fail "bash completion"

desktop-file-validate /usr/share/applications/quarn.desktop || fail "desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/*.metainfo.xml > "$work/appstream" ||
    fail "metainfo: $(cat "$work/appstream")"
for size in 16 24 32 48 64 128 256; do
    shown=$(identify -format %wx%h "/usr/share/icons/hicolor/${size}x${size}/apps/quarn.png") ||
        fail "no ${size}px icon"
    [ "$shown" = "${size}x${size}" ] || fail "the ${size}px icon is $shown"
done
for page in /usr/share/man/man6/quarn.6.gz /usr/share/man/man1/quarn-tool.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man page $page: $warnings"
    MANWIDTH=80 man -l "$page" | grep -q "quarn $version" || fail "man page $page: no version"
done

dpkg --purge quarn-tools quarn > /dev/null
for package in quarn quarn-tools; do
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q installed &&
        fail "$package still installed"
done
left=""
while IFS= read -r f; do
    { [ -f "$f" ] || [ -L "$f" ]; } && left+="$f "
done <<< "$files"
for folder in /usr/lib/x86_64-linux-gnu/quarn /usr/share/doc/quarn /usr/share/doc/quarn-tools; do
    [ ! -e "$folder" ] || left+="$folder "
done
[ -z "$left" ] || fail "left after purging: $left"
echo "quarn and quarn-tools $version installed, ran, validated and purged"
