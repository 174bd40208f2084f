#!/usr/bin/env bash
# built_in_resources_test.sh TOOL SOURCE: preview and icon run from /, away
# from any resources/ folder, write what they write from the tree's files.
set -euo pipefail
tool=$(realpath "$1") source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd /
"$tool" preview --page 3 -o "$work/built-in.png" || fail "preview from / with the built-in pictures"
"$tool" preview --page 3 --resources "$source/resources" -o "$work/tree.png"
cmp -s "$work/built-in.png" "$work/tree.png" || fail "preview's built-in pictures differ from the tree's"
"$tool" icon -o "$work/icon.png" || fail "icon from / with the built-in icon"
"$tool" icon "$source/resources/icon.ico" -o "$work/tree-icon.png"
cmp -s "$work/icon.png" "$work/tree-icon.png" || fail "the built-in icon differs from the tree's"
message=$("$tool" preview --resources "$work/none" -o "$work/x.png" 2>&1) && fail "preview of a missing folder"
[[ $message == *"$work/none/background.gif"* ]] || fail "preview of a missing folder says: $message"
echo "preview and icon from / use the pictures built in, the same as the tree's"
