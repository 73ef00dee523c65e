#!/usr/bin/env bash
# completions.sh DUMFR COMPLETIONS_DIR bash|zsh
#
# Asks the shell's completion of dumfr (COMPLETIONS_DIR/dumfr.bash or COMPLETIONS_DIR/_dumfr)
# for the verbs and for every verb's options, as a user's Tab would, and compares them with
# what `dumfr --help` and `dumfr VERB --help` list: both must name exactly the same.
set -uo pipefail
dumfr=$1
dir=$2
shell=$3

# Options the completions may offer before the tool's --help lists them (none now). Each one
# may be missing from --help; once --help lists it, it is compared like any other, so these
# lists only ever need shortening.
ahead_everywhere=""
ahead_generate=""
ahead_top=""

# The options of help text on standard input: "-l, --level N" and "    --json" lines, or for
# the verb list the usage lines before the first empty line.
help_options() {
    grep -E '^ +(-[[:alnum:]], )?--[[:alnum:]]' |
        sed -E 's/^ +((-[[:alnum:]], )?--[[:alnum:]-]+).*/\1/' |
        grep -oE -- '--?[[:alnum:]][[:alnum:]-]*' | sort -u
}
usage_options() {
    sed '/^$/q' | grep -oE -- '(^| )--?[[:alnum:]][[:alnum:]-]*' | tr -d ' ' | sort -u
}
help_verbs() {
    grep -E '^  [a-z]+  ' | awk '{print $1}' | sort -u
}

# complete WORD... : the candidates of the shell's completion for the last (partial) word.
complete_bash() {
    bash --norc --noprofile -c '
        source "$1/dumfr.bash"
        shift
        COMP_WORDS=(dumfr "$@")
        COMP_CWORD=$#
        COMP_LINE="dumfr $*"
        _dumfr
        printf "%s\n" "${COMPREPLY[@]}"' _ "$dir" "$@" | sort -u
}
complete_zsh() {
    # The completion system's functions are replaced by stand-ins that print what they are
    # given: the option entries of _arguments and the verbs of _describe.
    zsh -f -c '
        _arguments() {
            local entry name
            for entry in "$@"; do
                [[ $entry == *"["* ]] || continue
                entry=${entry#\(*\)}
                entry=${entry#\*}
                name=${entry%%[\[+=:]*}
                [[ $name == -* ]] && print -r -- $name
            done
        }
        _describe() { local array=${@[-1]}; local v; for v in ${(P)array}; do print -r -- ${v%%:*}; done }
        _files() { :; }
        _message() { :; }
        dir=$1
        shift
        words=(dumfr "$@")
        CURRENT=${#words}
        source $dir/_dumfr' _ "$dir" "$@" | sort -u
}
complete() { "complete_$shell" "$@"; }

failures=0
offered_ahead=""
# compare WHAT HELP_LIST COMPLETION_LIST AHEAD_LIST
compare() {
    local what=$1 help=$2 offered=$3 ahead=$4 word
    local missing="" extra=""
    for word in $help; do
        grep -qxF -- "$word" <<<"$offered" || missing+=" $word"
    done
    for word in $offered; do
        if ! grep -qxF -- "$word" <<<"$help"; then
            if [[ " $ahead " == *" $word "* ]]; then
                offered_ahead+=" $what:$word"
            else
                extra+=" $word"
            fi
        fi
    done
    if [ -n "$missing" ]; then
        echo "$what: --help lists, the $shell completion does not offer:$missing"
        failures=$((failures + 1))
    fi
    if [ -n "$extra" ]; then
        echo "$what: the $shell completion offers, --help does not list:$extra"
        failures=$((failures + 1))
    fi
}

if [ "$shell" = zsh ] && ! command -v zsh >/dev/null; then
    echo "Skipped: zsh is not installed, so its completion is not checked"
    exit 0
fi

top=$("$dumfr" --help 2>&1)
verbs=$(help_verbs <<<"$top")
[ -n "$verbs" ] || { echo "dumfr --help lists no verbs"; exit 1; }
compare "verbs" "$verbs" "$(complete "")" ""
compare "dumfr" "$(usage_options <<<"$top")" "$(complete -)" "$ahead_top"
for verb in $verbs; do
    ahead=$ahead_everywhere
    [ "$verb" = generate ] && ahead+=" $ahead_generate"
    compare "$verb" "$("$dumfr" "$verb" --help 2>&1 | help_options)" "$(complete "$verb" -)" "$ahead"
done

if [ -n "$offered_ahead" ]; then
    echo "Offered before --help lists them:$offered_ahead"
fi
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "The $shell completion offers exactly the verbs and options of --help"
