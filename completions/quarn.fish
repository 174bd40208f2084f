# fish completion for quarn, the intro: its options and the values an option
# takes from a list (such as --scale integer|fit|stretch), read from
# quarn --help so they follow the program.

function __quarn_words
    set -l previous (commandline -opc)[-1]
    quarn --help 2>/dev/null | awk -v previous="$previous" '
        /^ +-/ {
            spec = $0; sub(/^ +/, "", spec); sub(/  .*/, "", spec); gsub(/, +-/, ",-", spec)
            n = split(spec, part, " "); choices = part[2]
            gsub(/\|/, " ", choices)
            m = split(part[1], name, ",")
            for (i = 1; i <= m; i++) { options = options " " name[i]; if (name[i] == previous && n > 1) { value = 1; values = choices } }
        }
        END { if (value) print values; else print options }' | string split -n ' '
end

complete -c quarn -f -a '(__quarn_words)'
