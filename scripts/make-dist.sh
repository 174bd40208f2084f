#!/usr/bin/env bash
# make-dist.sh: packs what `make dist` has built into dist/: the two Debian
# packages (CPack, from the release build: quarn and quarn-tools), the
# Windows zip (both programs and a README for Windows users), the web zip
# (the single-file page where the web build made one, the served trio and a
# README) and SHA256SUMS for all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || { echo "make-dist: no version in build/release" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf dist && mkdir -p dist

(cd build/release && cpack -G DEB -B "$stage/deb" > "$stage/cpack.log" 2>&1) ||
    { cat "$stage/cpack.log" >&2; exit 1; }
cp "$stage/deb/quarn_${version}_amd64.deb" "$stage/deb/quarn-tools_${version}_amd64.deb" dist/

# Zips made by CMake, so nothing beyond the build's own tools is needed.
zip_folder() {  # zip_folder NAME: dist/NAME.zip from $stage/NAME
    (cd "$stage" && cmake -E tar cf "$OLDPWD/dist/$1.zip" --format=zip "$1")
}
# readme TEMPLATE: the text with the version filled in, in CRLF lines.
readme() { sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$1"; }

windows="quarn-${version}-windows"
mkdir -p "$stage/$windows/x86" "$stage/$windows/x64"
cp build/windows/x86/quarn.exe "$stage/$windows/x86/"
cp build/windows/x64/quarn.exe "$stage/$windows/x64/"
readme packaging/windows-README.txt > "$stage/$windows/README.txt"
zip_folder "$windows"

web="quarn-${version}-web"
mkdir -p "$stage/$web"
cp build/web/zorvan1999.html build/web/index.html build/web/quarn.wasm \
    build/web/preview.png "$stage/$web/"
readme packaging/web-README.txt > "$stage/$web/README.txt"
zip_folder "$web"

(cd dist && sha256sum ./*.deb ./*.zip | sed 's| \./| |' > SHA256SUMS)
echo "dist/: $(cd dist && echo *)"
