# Makes a help page from its template and the language files of its language, so that the
# menu labels, the quoted messages and the table of error codes say what the program says.
#   awk -v langfiles=N -f make-help.awk LANGFILE... TEMPLATE > PAGE
# The first N files are language files (.LTF, .LTC); later definitions of a key win. In the
# template:
#   @MENU:key@        the caption of a menu item or button, without its access-key marker
#   @MSG:key@         a message, one line, with "…" for its values
#   @ERROR code@ text a row of the error table: the code, the message of "bnError" + code
#                     ("bnErrorD" + number for the codes d11 ...) and the explanation text
#   @ERRORS-CHECKED@  (a line of its own) fails unless every job error of the language files
#                     has a row: a new code cannot be left out of the help
# A key that the language files do not define fails the build as well.

function fail(msg) {
    print FILENAME ":" FNR ": " msg > "/dev/stderr"
    failed = 1
    exit 1
}
function html(s) {
    gsub(/&/, "\\&amp;", s)
    gsub(/</, "\\&lt;", s)
    gsub(/>/, "\\&gt;", s)
    return s
}
# Replaces @NAME@ by the value of the language file's macro NAME.
function macros(s,    out, name, rest) {
    out = ""
    while (match(s, /@[A-Za-z0-9_]+@/)) {
        name = substr(s, RSTART + 1, RLENGTH - 2)
        out = out substr(s, 1, RSTART - 1)
        rest = substr(s, RSTART + RLENGTH)
        if (name in macro) {
            s = macro[name] rest
        } else {
            out = out "@" name "@"
            s = rest
        }
    }
    return out s
}
function text(key) {
    if (!(key in texts)) fail("the language files define no text \"" key "\"")
    return macros(texts[key])
}
function caption(key,    s) {
    s = text(key)
    sub(/,.*/, "", s)
    gsub(/&&/, "\001", s)
    gsub(/&/, "", s)
    gsub(/\001/, "\\&", s)
    return html(s)
}
function message(key,    s) {
    s = text(key)
    gsub(/\\[np]/, " ", s)
    gsub(/\\t/, " ", s)
    gsub(/%[sd]/, "…", s)
    gsub(/  +/, " ", s)
    sub(/^ +/, "", s)
    sub(/ +$/, "", s)
    return html(s)
}
function error_key(code) {
    if (code ~ /^d[0-9]+$/) return "bnErrorD" substr(code, 2)
    if (code ~ /^[0-9]+$/) return "bnError" code
    fail("\"" code "\" is no error code (a number, or d and a number)")
}

FNR == 1 { file_index++ }

# ---- language files
file_index <= langfiles && FNR == 1 && /^!/ { next }
file_index <= langfiles && (/^;/ || /^[ \t]*$/) { next }
file_index <= langfiles && /^"/ {
    if (last_key != "") {
        line = substr($0, 2)
        sub(/"$/, "", line)
        texts[last_key] = texts[last_key] " " line
    }
    next
}
file_index <= langfiles {
    comma = index($0, ",")
    if (comma == 0) next
    key = substr($0, 1, comma - 1)
    value = substr($0, comma + 1)
    sub(/\r$/, "", value)
    if (value ~ /^".*"$/) value = substr(value, 2, length(value) - 2)
    if (key ~ /^@/) {
        macro[substr(key, 2)] = value
        last_key = ""
    } else {
        texts[key] = value
        last_key = key
    }
    next
}

# ---- template
/^@ERROR [^ @]+@/ {
    code = $2
    sub(/@$/, "", code)
    explanation = $0
    sub(/^@ERROR [^ @]+@ */, "", explanation)
    key = error_key(code)
    explained[key] = 1
    $0 = "<tr><td class=\"code\">(" code ")</td><td>" message(key) "</td><td>" explanation "</td></tr>"
}
/^@ERRORS-CHECKED@$/ {
    missing = ""
    for (key in texts)
        if (key ~ /^bnError(D?[0-9]+)$/ && !(key in explained)) missing = missing " " key
    if (missing != "") fail("the help explains no code for" missing)
    next
}
{
    line = $0
    out = ""
    while (match(line, /@(MENU|MSG):[A-Za-z0-9_-]+@/)) {
        token = substr(line, RSTART + 1, RLENGTH - 2)
        out = out substr(line, 1, RSTART - 1)
        line = substr(line, RSTART + RLENGTH)
        kind = substr(token, 1, index(token, ":") - 1)
        key = substr(token, index(token, ":") + 1)
        out = out (kind == "MENU" ? caption(key) : message(key))
    }
    print out line
}
END { if (failed) exit 1 }
