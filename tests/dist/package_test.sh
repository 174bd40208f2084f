#!/usr/bin/env bash
# package_test.sh DIST: installs dist/'s Debian package, runs both programs
# from /usr/bin, validates the desktop entry and the man pages, checks the
# package with lintian (no errors), removes it and shows nothing is left.
# Needs root (dpkg); exits 77 (skipped) without it.
set -euo pipefail
dist=$1
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
deb=$(ls "$dist"/quarn_*_amd64.deb 2> /dev/null) || { echo "skipped: no package in $dist"; exit 77; }
version=$(dpkg-deb -f "$deb" Version)
fail() { echo "FAIL: $*" >&2; exit 1; }

errors=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep '^E:' || true)
[ -z "$errors" ] || fail "lintian errors:"$'\n'"$errors"

dpkg -i "$deb" > /dev/null
files=$(dpkg -L quarn)
trap 'dpkg --purge quarn > /dev/null 2>&1 || true' EXIT

[ "$(/usr/bin/quarn --version)" = "quarn $version" ] || fail "quarn --version"
[ "$(/usr/bin/quarn-tool --version)" = "quarn-tool $version" ] || fail "quarn-tool --version"
/usr/bin/quarn-tool capture --frames 10 -o /dev/null || fail "capture from /usr/bin"
video=$(mktemp -d)
/usr/bin/quarn-tool capture --frames 10 -o "$video/ten.mkv" || fail "video capture from /usr/bin"
# PNG files come from their module too.
/usr/bin/quarn-tool capture --frames 1 -o "$video/one.png" || fail "PNG capture from /usr/bin"
[ "$(head -c 8 "$video/one-000001.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
  fail "PNG capture from /usr/bin wrote no PNG"
rm -rf "$video"
# play's SDL host comes from its plugin: with no audio device the installed
# tool gets as far as asking for one.
song=$(dirname "$0")/../../resources/song.qmod
played=$(SDL_AUDIODRIVER=none-such /usr/bin/quarn-tool play "$song" 2>&1 || true)
[[ $played == *"no audio device to play on"* ]] || fail "play from /usr/bin: $played"
desktop-file-validate /usr/share/applications/quarn.desktop || fail "desktop entry"
[ -s /usr/share/icons/hicolor/32x32/apps/quarn.png ] || fail "icon"
for page in /usr/share/man/man6/quarn.6.gz /usr/share/man/man1/quarn-tool.1.gz; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
    [ -z "$warnings" ] || fail "man page $page: $warnings"
    MANWIDTH=80 man -l "$page" | grep -q "quarn $version" || fail "man page $page: no version"
done

dpkg --purge quarn > /dev/null
trap - EXIT
dpkg-query -W -f='${Status}' quarn 2> /dev/null | grep -q installed && fail "still installed"
left=""
while IFS= read -r f; do
    [ -f "$f" ] || [ -L "$f" ] && left+="$f "
done <<< "$files"
[ -z "$left" ] || fail "left after removal: $left"
echo "package $version installed, ran, validated and removed"
