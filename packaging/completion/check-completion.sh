#!/bin/bash
# Completes a few kvr4 command lines with the completion script and checks the answers.
# Runs without the bash-completion package: its two helpers are stood in for when missing.
#   check-completion.sh COMPLETION_SCRIPT KVR4_PROGRAM
set -u
script=$1 program=$2

if ! declare -F _init_completion >/dev/null; then
    _init_completion() {
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    }
    _filedir() { COMPREPLY=(FILE); }
fi
# shellcheck source=/dev/null
source "$script"

failures=0
# complete "WORDS..." -> the sorted answers, space-separated
answers() {
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _kvr4
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
    local want=$1
    shift
    local got
    got=$(answers "$@")
    if [ "$got" != "$want" ]; then
        echo "kvr4 $*<TAB>: expected '$want', got '$got'" >&2
        failures=$((failures + 1))
    fi
}

commands=$("$program" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' | sort | tr '\n' ' ' | sed 's/ $//')
expect "$commands" ""
expect "read" "rea"
expect "--settings" "--se"
expect "read" --settings my.ini rea
expect "--answer-timeout --device --force --help --log --mode --output --port" read --mode ts --
expect "--port" write x.skf --p
expect "COM1 COM2 COM3 COM4" write x.skf --port ""
expect "rk512 ts" new --mode ""
expect "FILE" export ""
expect "--force" new --f

if [ "$failures" -eq 0 ]; then
    echo "bash completion: all cases complete as expected"
fi
exit $((failures > 0))
