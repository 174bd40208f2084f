#!/usr/bin/env bash
# completion_test.sh COMPLETIONS TOOL_DIR INTRO_DIR: sources the bash
# completions and checks what TAB offers for subcommands, options and an
# option's values, with the built programs first on PATH; the zsh and fish
# files are parsed where those shells are installed.
set -uo pipefail
completions=$(realpath "$1")
export PATH="$(realpath "$2"):$(realpath "$3"):$PATH"
source "$completions/quarn-tool.bash"
source "$completions/quarn.bash"
failed=0
expect() {  # expect FUNCTION "WANTED" WORD...: what TAB offers after WORD...
    local function=$1 wanted=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "$function"
    local got="${COMPREPLY[*]}"
    if [ "$got" != "$wanted" ]; then
        echo "FAIL: '$*<TAB>' offers '$got', not '$wanted'"
        failed=1
    fi
}
expect _quarn_tool "capture" quarn-tool ca
expect _quarn_tool "--format" quarn-tool capture --fo
expect _quarn_tool "raw y4m png mkv mp4 webm" quarn-tool capture --format ""
expect _quarn_tool "565 555" quarn-tool capture --frames 10 --pixel-format ""
expect _quarn_tool "--interpolate" quarn-tool play song.qmod --int
expect _quarn_tool "preview" quarn-tool help pre
expect _quarn "integer fit stretch" quarn --scale ""
expect _quarn "--window --window-scale" quarn --mute --wi

# Files by extension: an output of capture is a video or frames; a module is
# a .qmod or a song in the notation.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/a.mp4" "$work/b.qmod" "$work/c.txt" "$work/d.wav"
cd "$work"
expect _quarn_tool "a.mp4" quarn-tool capture -o ""
expect _quarn_tool "b.qmod c.txt" quarn-tool info ""
expect _quarn_tool "d.wav" quarn-tool render b.qmod -o ""

if command -v zsh > /dev/null; then
    for f in "$completions"/_quarn*; do zsh -n "$f" || { echo "FAIL: zsh cannot read $f"; failed=1; }; done
fi
if command -v fish > /dev/null; then
    for f in "$completions"/*.fish; do fish -n "$f" || { echo "FAIL: fish cannot read $f"; failed=1; }; done
fi
[ "$failed" -eq 0 ] && echo "the completions offer the subcommands, options, values and files"
exit "$failed"
