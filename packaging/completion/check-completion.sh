#!/bin/bash
# Completes command lines of kvr4 or kvr4sim with their completion script and checks the
# answers. Runs without the bash-completion package: its two helpers are stood in for when
# missing; the stand-in for _filedir answers FILE, or FILE(*.ext) when it is limited to .ext.
#   check-completion.sh COMPLETION_SCRIPT PROGRAM
set -u
script=$1 program=$2
name=$(basename "$program")

if ! declare -F _init_completion >/dev/null; then
    _init_completion() {
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
        prev=${words[cword - 1]}
    }
    _filedir() { COMPREPLY=("FILE${1:+(*.$1)}"); }
fi
# shellcheck source=/dev/null
source "$script"

# A device folder of its own: the machine's /dev must not decide what a test expects.
dev=$(mktemp -d)
trap 'rm -rf "$dev"' EXIT
export KVR4_COMPLETION_DEV=$dev

failures=0
# complete "WORDS..." -> the sorted answers, space-separated
answers() {
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    "_$name"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
    local want=$1
    shift
    local got
    got=$(answers "$@")
    if [ "$got" != "$want" ]; then
        echo "$name $*<TAB>: expected '$want', got '$got'" >&2
        failures=$((failures + 1))
    fi
}
# The words of a list in --help ("Commands:", "Faults:"), sorted and space-separated.
listed() {
    "$program" --help | awk -v h="$1:" '$0 == h { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }' |
        sort | tr '\n' ' ' | sed 's/ $//'
}

case $name in
kvr4)
    expect "$(listed Commands)" ""
    expect "read" "rea"
    expect "--settings" "--se"
    expect "--language" "--la"
    expect "--help --language --settings --version" "--"
    expect "D E" --language ""
    expect "read" --settings my.ini rea
    expect "read" --language E rea
    expect "read" --settings my.ini --language=D rea
    expect "--answer-timeout --device --force --help --log --mode --output --port" read --mode ts --
    expect "--port" write x.skf --p
    expect "COM1 COM2 COM3 COM4" write x.skf --port ""
    expect "rk512 ts" new --mode ""
    expect "--force" new --f
    # Parameter files where a parameter file is expected, TAP text where TAP text is.
    expect "FILE(*.skf)" show ""
    expect "FILE(*.skf)" --language E write ""
    expect "FILE(*.skf)" convert ""
    expect "FILE(*.skf)" set ""
    expect "" set x.skf ""
    expect "FILE(*.skf)" new --mode ts -o ""
    expect "FILE(*.skf)" read --mode ts --port COM1 --output ""
    expect "FILE(*.skf)" export ""
    expect "FILE(*.tap)" export x.skf ""
    expect "FILE(*.tap)" export x.skf -o ""
    expect "" export x.skf y.tap ""
    expect "FILE(*.tap)" import ""
    expect "FILE(*.skf)" import x.tap -o ""
    expect "FILE" --settings ""
    expect "FILE" write x.skf --log ""
    # Devices: only those that exist; no pattern that matched nothing.
    expect "" write x.skf --device ""
    mkdir -p "$dev/serial/by-id" "$dev/pts"
    : >"$dev/ttyUSB0"
    : >"$dev/serial/by-id/usb-FTDI_A1-if00-port0"
    expect "$dev/serial/by-id/usb-FTDI_A1-if00-port0 $dev/ttyUSB0" write x.skf --device ""
    expect "$dev/ttyUSB0" read --device "$dev/ttyU"
    ;;
kvr4sim)
    options=$("$program" --help | grep -oE '^ +--?[A-Za-z][A-Za-z-]*(, --[A-Za-z][A-Za-z-]*)?' |
        grep -oE -- '--?[A-Za-z][A-Za-z-]*' | sort -u | tr '\n' ' ' | sed 's/ $//')
    expect "$options" ""
    expect "--pty" --pt
    expect "--device" --pty --mode ts --dev
    expect "rk512 ts" --pty --mode ""
    expect "high low" --pty --priority ""
    expect "$(listed Faults)" --pty --fault ""
    expect "no-ack no-answer" --pty --fault no-a
    expect "" --pty --fault no-ack:
    expect "FILE(*.skf)" --pty --state ""
    expect "FILE" --pty --log ""
    expect "" --char-time ""
    expect "" --device ""
    : >"$dev/ttyACM3"
    expect "$dev/ttyACM3" --device ""
    ;;
*)
    echo "no cases for $name" >&2
    exit 1
    ;;
esac

if [ "$failures" -eq 0 ]; then
    echo "bash completion of $name: all cases complete as expected"
fi
exit $((failures > 0))
