#!/bin/sh
# Checks the help generator: both help pages come out whole from the language files (no
# placeholder left, every job error code of the language files in the table), and a job error
# code without an explanation or a key the language files lack stops it.
#   check-help.sh SOURCE_DIR
set -u
src=$1
gen=$src/resources/help/make-help.awk
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
bad() {
    echo "FAIL: $*" >&2
    status=1
}

for lang in D E; do
    page=$tmp/KVR4par_$lang.html
    lang_files="$src/resources/lang/KVR4par_$lang.LTF $src/resources/lang/KVR4par_${lang}M.LTC"
    # shellcheck disable=SC2086
    if ! awk -v langfiles=2 -f "$gen" $lang_files "$src/resources/help/KVR4par_$lang.html.in" >"$page"; then
        bad "the $lang help cannot be made"
        continue
    fi
    grep -n '@[A-Z]' "$page" && bad "the $lang help keeps placeholders"
    # shellcheck disable=SC2086
    for key in $(grep -hoE '^bnErrorD?[0-9]+,' $lang_files | tr -d ,); do
        code=$(printf '%s' "$key" | sed -e 's/^bnErrorD/d/' -e 's/^bnError//')
        grep -q "<td class=\"code\">($code)</td>" "$page" || bad "the $lang help has no row for ($code)"
    done
done

e_files="$src/resources/lang/KVR4par_E.LTF $src/resources/lang/KVR4par_EM.LTC"
# A new job error code in the language files that the help does not explain.
printf 'bnError97,A new failure.\n' >"$tmp/extra.LTC"
# shellcheck disable=SC2086
if awk -v langfiles=3 -f "$gen" $e_files "$tmp/extra.LTC" "$src/resources/help/KVR4par_E.html.in" \
    >/dev/null 2>"$tmp/err"; then
    bad "an unexplained code 97 went through"
else
    grep -q bnError97 "$tmp/err" || bad "the refusal does not name bnError97: $(cat "$tmp/err")"
fi
# A menu label the language files do not define.
sed 's/@MENU:mPorts@/@MENU:mNoSuchMenu@/' "$src/resources/help/KVR4par_E.html.in" >"$tmp/menu.in"
# shellcheck disable=SC2086
if awk -v langfiles=2 -f "$gen" $e_files "$tmp/menu.in" >/dev/null 2>"$tmp/err"; then
    bad "an unknown menu key went through"
else
    grep -q mNoSuchMenu "$tmp/err" || bad "the refusal does not name mNoSuchMenu: $(cat "$tmp/err")"
fi

[ "$status" -eq 0 ] && echo "help generation: both pages whole, unexplained codes and unknown keys refused"
exit "$status"
