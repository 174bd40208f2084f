# fish completion for quarn-tool: the subcommands with their descriptions,
# their options and the values an option takes from a list, read from
# quarn-tool's own help so they follow the program; files by the extension
# that an option or argument expects.

function __quarn_tool_subcommands
    quarn-tool --help 2>/dev/null | awk '
        /^Subcommands:/ { on = 1; next }
        on && /^ +[a-z]/ { name = $1; $1 = ""; sub(/^ +/, ""); print name "\t" $0 }
        on && /^$/ { on = 0 }'
end

function __quarn_tool_command
    for word in (commandline -opc)[2..-1]
        string match -q -- '-*' $word; or begin
            echo $word
            return
        end
    end
end

# The options of the subcommand being typed, or the values of the option just typed.
function __quarn_tool_words
    set -l command (__quarn_tool_command)
    set -l previous (commandline -opc)[-1]
    quarn-tool $command --help 2>/dev/null | awk -v previous="$previous" '
        /^ +-/ {
            spec = $0; sub(/^ +/, "", spec); sub(/  .*/, "", spec); gsub(/, +-/, ",-", spec)
            n = split(spec, part, " "); choices = ""
            if (match(spec, /\{[^}]*\}/)) choices = substr(spec, RSTART + 1, RLENGTH - 2)
            gsub(/,/, " ", choices)
            m = split(part[1], name, ",")
            for (i = 1; i <= m; i++) { options = options " " name[i]; if (name[i] == previous && n > 1) value = choices }
        }
        END { if (value != "") print value; else if (typing ~ /^-/) print options }' typing=(commandline -ct) | string split -n ' '
end

function __quarn_tool_after -a command
    contains -- (__quarn_tool_command) $command
    and string match -qr -- '^-' (commandline -opc)[-1]
    and contains -- (commandline -opc)[-1] $argv[2..-1]
end

complete -c quarn-tool -f
complete -c quarn-tool -n 'test -z (__quarn_tool_command)' -a '(__quarn_tool_subcommands) help'
complete -c quarn-tool -n 'test -n (__quarn_tool_command)' -a '(__quarn_tool_words)'
complete -c quarn-tool -n '__quarn_tool_after capture -o --output' -k -a '(__fish_complete_suffix .mp4 .mkv .webm .png .y4m .raw)'
complete -c quarn-tool -n '__quarn_tool_after capture --audio; or __quarn_tool_after render -o --output' -k -a '(__fish_complete_suffix .wav)'
complete -c quarn-tool -n '__quarn_tool_after preview -o --output; or __quarn_tool_after icon -o --output' -k -a '(__fish_complete_suffix .png)'
complete -c quarn-tool -n '__quarn_tool_after compile -o --output' -k -a '(__fish_complete_suffix .qmod)'
complete -c quarn-tool -n '__quarn_tool_after decompile -o --output' -k -a '(__fish_complete_suffix .txt)'
complete -c quarn-tool -n '__quarn_tool_after preview --resources; or __quarn_tool_after build-assets --art' -a '(__fish_complete_directories)'
for pair in gif:.gif compile:.txt decompile:.qmod info:.qmod,.txt trace:.qmod,.txt render:.qmod,.txt play:.qmod,.txt icon:.ico
    set -l command (string split : $pair)
    for suffix in (string split , $command[2])
        complete -c quarn-tool -n "contains -- (__quarn_tool_command) $command[1]; and not string match -qr -- '^-' (commandline -opc)[-1]" -k -a "(__fish_complete_suffix $suffix)"
    end
end
