#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks (Debian 12). Uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev libcli11-dev libgif-dev pkg-config
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev ffmpeg
  xvfb imagemagick xdotool
  g++-mingw-w64-x86-64
)
# Wine runs the Windows build in the end-to-end test; its DirectDraw needs
# the graphics libraries it only recommends.
with_recommends=(wine64)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=() missing_with_recommends=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${with_recommends[@]}"; do installed "$p" || missing_with_recommends+=("$p"); done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_with_recommends[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]} ${missing_with_recommends[*]}"
$sudo apt-get update -qq
install="$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq"
[ ${#missing[@]} -eq 0 ] || $install --no-install-recommends "${missing[@]}"
[ ${#missing_with_recommends[@]} -eq 0 ] || $install "${missing_with_recommends[@]}"
