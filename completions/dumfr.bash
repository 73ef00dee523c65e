# bash completion for dumfr                                        -*- shell-script -*-
# Installed as share/bash-completion/completions/dumfr. Every verb's options are those its
# --help lists (a test compares them).

_dumfr_verbs="pack unpack generate list verify extract"

# The options of VERB, short and long.
_dumfr_options() {
    local common="-q --quiet -h --help -V --version"
    case $1 in
        generate)
            echo "-o --output --mode --dialect --for --pack --no-pack -l --level -j --jobs" \
                 "--extract-all --no-extract-all --delete-all --no-delete-all --dialog" \
                 "--no-dialog --subfolders --list --seed --skip-missing --depfile $common" ;;
        pack) echo "-l --level $common" ;;
        unpack) echo "$common" ;;
        list) echo "--json $common" ;;
        verify) echo "--against $common" ;;
        extract) echo "-f --force $common" ;;
    esac
}

_dumfr() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    if [ "$COMP_CWORD" -eq 1 ]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "-h --help -V --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$_dumfr_verbs" -- "$cur")
        fi
        return 0
    fi

    local verb=${COMP_WORDS[1]}
    # The value of the option before the word.
    case $prev in
        --mode) mapfile -t COMPREPLY < <(compgen -W "datasection includebinary" -- "$cur"); return 0 ;;
        --dialect) mapfile -t COMPREPLY < <(compgen -W "3.9x 4.00" -- "$cur"); return 0 ;;
        --for) mapfile -t COMPREPLY < <(compgen -W "windows linux macos" -- "$cur"); return 0 ;;
        -l | --level) mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 7 8 9 10" -- "$cur"); return 0 ;;
        -j | --jobs | --seed) return 0 ;;
        --list) mapfile -t COMPREPLY < <(compgen -f -X '!*.lst' -- "$cur"; compgen -d -- "$cur"); return 0 ;;
        -o | --output)
            if [ "$verb" = generate ]; then
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                return 0
            fi ;;
        --depfile) mapfile -t COMPREPLY < <(compgen -f -- "$cur"); return 0 ;;
        --against) mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return 0 ;;
    esac

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_dumfr_options "$verb")" -- "$cur")
        return 0
    fi
    case $verb in
        list | verify) mapfile -t COMPREPLY < <(compgen -f -X '!*.pb' -- "$cur"; compgen -d -- "$cur") ;;
        extract) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
        *) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    esac
    return 0
}
complete -o filenames -o bashdefault -F _dumfr dumfr
