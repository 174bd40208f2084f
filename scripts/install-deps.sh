#!/usr/bin/env bash
# Installs, with apt-get, what this machine lacks (Debian 12) for one job:
#   scripts/install-deps.sh run    building and running the intro
#   scripts/install-deps.sh test   that, and everything the tests need (the default)
# Uses sudo when not root.
set -euo pipefail

run_packages=(
  cmake ninja-build g++ libsdl2-dev
)
test_packages=(
  clang libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
  xvfb imagemagick xdotool
  # the desktop program's GL filters drawn by Mesa's llvmpipe under Xvfb
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  lintian desktop-file-utils appstream man-db unzip
  # the shell completions are read by zsh and fish too
  zsh fish
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  # the web page's two browsers; Firefox's sound needs a server (a null sink)
  emscripten chromium-headless-shell firefox-esr pulseaudio
  libpng-dev zlib1g-dev libcli11-dev pkg-config
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg
  # for the benchmarks' scripts
  valgrind bc time
)
# Wine runs both Windows builds in the end-to-end tests (Debian's `wine`
# wrapper picks the loader); its DirectDraw needs the graphics libraries it
# only recommends. The 32-bit loader comes from the i386 architecture.
test_with_recommends=(wine wine64 wine32:i386)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") with_recommends=() ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") with_recommends=("${test_with_recommends[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_with_recommends=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${with_recommends[@]}"; do installed "$p" || missing_with_recommends+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_with_recommends[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]} ${missing_with_recommends[*]}"
# Only Wine's 32-bit loader needs the i386 architecture.
if [ ${#missing_with_recommends[@]} -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
install="$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq"
[ ${#missing[@]} -eq 0 ] || $install --no-install-recommends "${missing[@]}"
[ ${#missing_with_recommends[@]} -eq 0 ] || $install "${missing_with_recommends[@]}"
