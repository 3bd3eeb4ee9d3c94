# Bash completion for zandrel: commands, their options, the values the
# options take, and files or directories where an option names one.
# Installed as share/bash-completion/completions/zandrel; to try it in a
# shell, `source completions/zandrel.bash`.

_zandrel() {
    local cur prev command i
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    local commands="check lint review diff init ack"
    local formats="text json sarif github junit markdown html"
    local severities="must should could never"

    command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            check|lint|review|diff|init|ack) command=${COMP_WORDS[i]}; break ;;
        esac
    done

    # The PATH of --output FORMAT=PATH, when bash has split the word at "="
    # (as it does by default): "--output" "json" "=" "PATH".
    if ((COMP_CWORD >= 3)) && [[ $prev == = && ${COMP_WORDS[COMP_CWORD-3]} == --output ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi

    # The value of the option before the cursor.
    case $prev in
        --root)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur")); return ;;
        --baseline|--baseline-update|--base-manifest|--diff-file|--test-results)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --format)
            if [[ $command == check ]]; then
                COMPREPLY=($(compgen -W "$formats" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "text json prompt" -- "$cur"))
            fi
            return ;;
        --output)
            # FORMAT=PATH: the format first, then a file after the "=".
            if [[ $cur == *=* ]]; then
                local path=${cur#*=}
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$path"))
                local j
                for j in "${!COMPREPLY[@]}"; do
                    COMPREPLY[j]=${cur%%=*}=${COMPREPLY[j]}
                done
            else
                COMPREPLY=($(compgen -W "$formats" -S = -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            return ;;
        --fail-on)
            COMPREPLY=($(compgen -W "$severities" -- "$cur")); return ;;
        --color)
            COMPREPLY=($(compgen -W "auto always never" -- "$cur")); return ;;
        --base|--title|--link-template|--id-prefix|--today)
            return ;;
    esac

    local options
    case $command in
        check)
            options="--root --strict --jobs --format --title --link-template --output --fail-on --baseline --baseline-update --color --test-results --today --help" ;;
        lint)
            options="--root --strict --format --fail-on --help" ;;
        review)
            options="--root --strict --jobs --test-results --today --help" ;;
        diff)
            options="--root --strict --jobs --diff-file --base --base-manifest --format --test-results --today --help" ;;
        init)
            options="--root --from-tags --id-prefix --help" ;;
        ack)
            options="--root --strict --jobs --all --dry-run --help" ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
            else
                COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            fi
            return ;;
    esac
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _zandrel zandrel
