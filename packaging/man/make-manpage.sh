#!/bin/sh
# Builds a manual page from a program's own --help texts and a page template, so that the
# page says what the program says.
#   make-manpage.sh PROGRAM TEMPLATE OUTPUT VERSION DATE
# In TEMPLATE, @VERSION@ and @DATE@ are replaced, a line "@HELP@" by the program's --help
# and a line "@COMMANDS@" by "PROGRAM CMD --help" of every command in the "Commands:" list.
set -eu
program=$1 template=$2 output=$3 version=$4 date=$5
here=$(dirname "$0")
name=$(basename "$program")
tmp="$output.tmp"

roff() { awk -v heading="$1" -v skip_usage="${2:-0}" -f "$here/help2roff.awk"; }

commands() {
    "$program" --help | awk '
        /^Commands:/ { on = 1; next }
        on && /^$/ { exit }
        on && /^  [a-z]/ { print $1 }'
}

: >"$tmp"
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    @HELP@) "$program" --help | roff "" 1 >>"$tmp" ;;
    @COMMANDS@)
        for c in $(commands); do
            "$program" "$c" --help | roff "$name $c" >>"$tmp"
        done ;;
    *) printf '%s\n' "$line" | sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" >>"$tmp" ;;
    esac
done <"$template"
mv "$tmp" "$output"
