# bash completion for quarn, the intro: its options and the values an
# option takes from a list (such as --scale integer|fit|stretch), read from
# quarn --help so they follow the program.

# A line per option: "NAME[,NAME...]<TAB>1 if it takes a value<TAB>its choices".
_quarn_help() {
    "${COMP_WORDS[0]}" --help 2> /dev/null | awk '
        /^ +-/ {
            spec = $0; sub(/^ +/, "", spec); sub(/  .*/, "", spec); gsub(/, +-/, ",-", spec)
            n = split(spec, part, " "); choices = ""
            if (n > 1 && part[2] ~ /\|/) choices = part[2]
            gsub(/\|/, " ", choices)
            printf "%s\t%d\t%s\n", part[1], (n > 1), choices
        }'
}

_quarn() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local names takes=0 choices
    COMPREPLY=()
    if [[ $prev == -* ]]; then
        IFS=$'\t' read -r names takes choices < <(_quarn_help |
            awk -F'\t' -v option="$prev" '{ n = split($1, name, ","); for (i = 1; i <= n; i++) if (name[i] == option) print }')
    fi
    if [[ $takes == 1 ]]; then
        COMPREPLY=($(compgen -W "$choices" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$(_quarn_help | cut -f1 | tr ',' ' ')" -- "$cur"))
    fi
}
complete -F _quarn quarn
