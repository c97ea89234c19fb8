#!/bin/sh
# Fails when the manual page and the program's help texts disagree on the options: every
# option of "PROGRAM --help" and of "PROGRAM CMD --help" must be on the page, and every
# option on the page (the hand-written examples too) must be one the program names.
#   check-manpage.sh PROGRAM PAGE [OTHER...]
# Options of the OTHER programs (as their --help names them) may appear in examples too.
set -eu
program=$1 page=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

options() { grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]//' | sort -u; }

"$program" --help >"$tmp/help"
for c in $("$program" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }'); do
    printf '%s\n' "$c" >>"$tmp/commands"
    "$program" "$c" --help >>"$tmp/help"
done
sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" >"$tmp/page"

options <"$tmp/help" | grep -vxE -- '--help|-h|--version' >"$tmp/help-options" || true
options <"$tmp/page" | grep -vxE -- '--help|-h|--version' >"$tmp/page-options" || true
for other in "$@"; do "$other" --help; done | options >"$tmp/other-options"
status=0
missing=$(comm -23 "$tmp/help-options" "$tmp/page-options")
if [ -n "$missing" ]; then
    echo "$page lacks options that $program names:" $missing >&2
    status=1
fi
unknown=$(sort -u "$tmp/help-options" "$tmp/other-options" | comm -13 - "$tmp/page-options")
if [ -n "$unknown" ]; then
    echo "$page names options that $program does not know:" $unknown >&2
    status=1
fi
if [ -f "$tmp/commands" ]; then
    while read -r c; do
        if ! grep -q "^\.SS \"$(basename "$program") $c\"" "$page"; then
            echo "$page has no section for the command $c" >&2
            status=1
        fi
    done <"$tmp/commands"
fi
[ "$status" -eq 0 ] && echo "$page: options agree with $program --help"
exit "$status"
