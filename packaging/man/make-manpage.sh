#!/bin/sh
# Builds a manual page from a program's own --help texts and a page template, so that the
# page says what the program says.
#   make-manpage.sh PROGRAM TEMPLATE OUTPUT VERSION DATE
# In TEMPLATE, @VERSION@ and @DATE@ are replaced, a line "@HELP@" by the program's --help,
# a line "@OPTIONS@" by the paragraphs of --help that list options (@HELP@ then leaves them
# out) and a line "@COMMANDS@" by "PROGRAM CMD --help" of every command in the "Commands:"
# list.
set -eu
program=$1 template=$2 output=$3 version=$4 date=$5
here=$(dirname "$0")
name=$(basename "$program")
tmp="$output.tmp"

# after_text tells the converter whether the template's last line was running text (then its
# own text starts a new paragraph) or a macro such as a heading.
after_text=0
roff() {
    awk -v heading="$1" -v skip_usage="${2:-0}" -v after_text="$after_text" -f "$here/help2roff.awk"
}

# The paragraphs of --help that begin with an option ("options") or all others ("rest").
paragraphs() {
    awk -v want="$1" 'BEGIN { RS = ""; ORS = "\n\n" }
        { if (($0 ~ /^ *-/) == (want == "options")) print }'
}

commands() {
    "$program" --help | awk '
        /^Commands:/ { on = 1; next }
        on && /^$/ { exit }
        on && /^  [a-z]/ { print $1 }'
}

: >"$tmp"
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    @HELP@)
        if grep -qx '@OPTIONS@' "$template"; then
            "$program" --help | paragraphs rest | roff "" 1 >>"$tmp"
        else
            "$program" --help | roff "" 1 >>"$tmp"
        fi ;;
    @OPTIONS@) "$program" --help | paragraphs options | roff "" 1 >>"$tmp" ;;
    @COMMANDS@)
        for c in $(commands); do
            "$program" "$c" --help | roff "$name $c" >>"$tmp"
        done ;;
    *) printf '%s\n' "$line" | sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date/g" >>"$tmp" ;;
    esac
    case "$line" in
    .* | @*@) after_text=0 ;;
    *) after_text=1 ;;
    esac
done <"$template"
mv "$tmp" "$output"
