# bash completion for quarn-tool. The subcommands, their options and the
# values an option takes from a list are read from quarn-tool's own help,
# so they follow the program; files are offered by the extension that an
# option or argument expects.

# _quarn_tool_help [SUBCOMMAND]: a line per option of the help,
# "NAME[,NAME...]<TAB>1 if it takes a value<TAB>its choices".
_quarn_tool_help() {
    "${COMP_WORDS[0]}" "$@" --help 2> /dev/null | awk '
        /^ +-/ {
            spec = $0; sub(/^ +/, "", spec); sub(/  .*/, "", spec); gsub(/, +-/, ",-", spec)
            n = split(spec, part, " "); choices = ""
            if (match(spec, /\{[^}]*\}/)) choices = substr(spec, RSTART + 1, RLENGTH - 2)
            else if (n > 1 && part[2] ~ /\|/) choices = part[2]
            gsub(/[,|]/, " ", choices)
            printf "%s\t%d\t%s\n", part[1], (n > 1), choices
        }'
}

_quarn_tool_subcommands() {
    "${COMP_WORDS[0]}" --help 2> /dev/null |
        awk '/^Subcommands:/ { on = 1; next } on && /^ +[a-z]/ { print $1 } on && /^$/ { on = 0 }'
}

# _quarn_tool_files EXT...: folders and the files with one of the extensions.
_quarn_tool_files() {
    compopt -o filenames 2> /dev/null
    local IFS=$'\n' ext
    COMPREPLY=($(compgen -d -- "$cur"))
    for ext in "$@"; do COMPREPLY+=($(compgen -f -X "!*.$ext" -- "$cur")); done
}

_quarn_tool() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* ]] || { command=${COMP_WORDS[i]}; break; }
    done
    COMPREPLY=()
    if [[ -z $command || ($command == help && $i -eq $((COMP_CWORD - 1))) ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$(_quarn_tool_help | cut -f1 | tr ',' ' ')" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_quarn_tool_subcommands) help" -- "$cur"))
        fi
        return
    fi
    local names takes=0 choices
    if [[ $prev == -* ]]; then
        IFS=$'\t' read -r names takes choices < <(_quarn_tool_help "$command" |
            awk -F'\t' -v option="$prev" '{ n = split($1, name, ","); for (i = 1; i <= n; i++) if (name[i] == option) print }')
    fi
    if [[ $takes == 1 ]]; then
        if [[ -n $choices ]]; then
            COMPREPLY=($(compgen -W "$choices" -- "$cur"))
            return
        fi
        case $command:$prev in
            capture:-o | capture:--output) _quarn_tool_files mp4 mkv webm png y4m raw ;;
            capture:--audio | render:-o | render:--output) _quarn_tool_files wav ;;
            preview:-o | preview:--output | icon:-o | icon:--output) _quarn_tool_files png ;;
            compile:-o | compile:--output) _quarn_tool_files qmod ;;
            decompile:-o | decompile:--output) _quarn_tool_files txt ;;
            preview:--resources | build-assets:--art) _quarn_tool_files ;;
            capture:--codec) COMPREPLY=($(compgen -W "ffv1" -- "$cur")) ;;
        esac
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_quarn_tool_help "$command" | cut -f1 | tr ',' ' ')" -- "$cur"))
        return
    fi
    case $command in
        gif) _quarn_tool_files gif ;;
        compile) _quarn_tool_files txt ;;
        decompile) _quarn_tool_files qmod ;;
        info | trace | render | play) _quarn_tool_files qmod txt ;;
        icon) _quarn_tool_files ico ;;
        build-assets) _quarn_tool_files ;;
    esac
}
complete -F _quarn_tool quarn-tool
