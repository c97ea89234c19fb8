# Turns the --help text of kvr4 or kvr4sim into roff for a manual page.
#   Usage lines          -> bold synopsis lines (under a .SS heading when "heading" is set)
#   "Heading:" lines     -> .SS headings
#   "  TERM  text" lines -> .TP entries (TERM is an option, a command or a fault name)
#   deeper-indented lines continue the entry above; other lines are running text.
# Variables: heading = heading for this block (a command name), or empty;
#            skip_usage = 1 leaves the usage lines out (the page has a synopsis of its own).

function esc(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    return s
}
function lead(s) {
    # A roff control character at the start of a line would be taken as a request.
    if (s ~ /^[.']/) s = "\\&" s
    return s
}
function flush_text() {
    if (text != "") { print lead(text); text = "" }
}
BEGIN { in_usage = 0; usage_indent = 0; text = ""; entry = 0; started = 0 }
{
    line = $0
    sub(/[ \t]+$/, "", line)
}
line == "" {
    flush_text()
    in_usage = 0; entry = 0
    if (started) print ".PP"
    next
}
{
    if (!started && heading != "") { print ".SS \"" esc(heading) "\"" }
    started = 1
}
line ~ /^Usage: / && skip_usage {
    in_usage = 1; usage_indent = 7; skipping = 1
    next
}
in_usage && skipping && match(line, /^ +/) && RLENGTH == usage_indent { next }
{ skipping = 0 }
line ~ /^Usage: / {
    flush_text()
    rest = substr(line, 8)
    print ".PP"
    print ".nf"
    print "\\fB" esc(rest) "\\fR"
    print ".fi"
    in_usage = 1; usage_indent = 7; entry = 0
    next
}
in_usage && match(line, /^ +/) && RLENGTH == usage_indent {
    print ".br"
    print ".nf"
    print "\\fB" esc(substr(line, RLENGTH + 1)) "\\fR"
    print ".fi"
    next
}
{ after_usage = in_usage; in_usage = 0 }
line ~ /^[A-Z][A-Za-z ]*:$/ {
    flush_text()
    print ".SS \"" esc(substr(line, 1, length(line) - 1)) "\""
    entry = 0
    next
}
# "  --opt ARG   text", "  name   text", "--opt ARG  text" (a term and a text apart by 2+ blanks)
(indent = match(line, /[^ ]/) - 1) <= 4 && match(substr(line, indent + 1), /^[^ ]+( [^ ]+)*  +[^ ]/) {
    body = substr(line, indent + 1)
    split_at = match(body, /  +/)
    term = substr(body, 1, split_at - 1)
    desc = substr(body, split_at)
    sub(/^ +/, "", desc)
    if (term ~ /^-/ || indent > 0) {
        flush_text()
        print ".TP"
        print "\\fB" esc(term) "\\fR"
        print lead(esc(desc))
        entry = 1
        next
    }
}
# An option line with a single blank before its text: the term is the option names and
# their argument words (upper case, or a choice such as rk512|ts).
line ~ /^ +-/ {
    flush_text()
    n = split(line, w, / +/)
    term = ""; i = 2
    while (i <= n && (w[i] ~ /^-/ || w[i] ~ /^[A-Z][A-Z0-9_.]*$/ || w[i] ~ /[|]/ || w[i] ~ /^[[(<]/)) {
        term = term (term == "" ? "" : " ") w[i]; i++
    }
    desc = ""
    for (; i <= n; i++) desc = desc (desc == "" ? "" : " ") w[i]
    print ".TP"
    print "\\fB" esc(term) "\\fR"
    if (desc != "") print lead(esc(desc))
    entry = 1
    next
}
entry && match(line, /^ +/) && RLENGTH > 2 {
    body = substr(line, RLENGTH + 1)
    print lead(esc(body))
    next
}
{
    # Running text after a synopsis or an entry starts a paragraph of its own.
    if (entry || after_usage) { flush_text(); print ".PP" }
    entry = 0; after_usage = 0
    body = line
    sub(/^ +/, "", body)
    text = (text == "" ? "" : text "\n") lead(esc(body))
}
END { flush_text() }
