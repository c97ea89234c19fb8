# Turns the --help text of kvr4 or kvr4sim into roff for a manual page.
#   Usage lines          -> bold synopsis lines, one per line (under a .SS heading when
#                           "heading" is set); a usage line wrapped onto a deeper-indented
#                           line stays in the synopsis, indented
#   "Heading:" lines     -> .SS headings
#   "  TERM  text" lines -> .TP entries (TERM is an option, a command or a fault name)
#   deeper-indented lines continue the entry above; other lines are running text.
# Variables: heading = heading for this block (a command name), or empty;
#            skip_usage = 1 leaves the usage lines out (the page has a synopsis of its own);
#            after_text = 1 when the page's text before this block is running text.
# A paragraph macro is written only where one is needed (never right after a heading and
# never before a heading), and running text is wrapped below 80 columns, so that
# "mandoc -T lint" has nothing to say about the page.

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
# Prints running text, broken at blanks so that no input line is longer than 79 bytes.
function print_wrapped(s,    cut) {
    while (length(s) > 79) {
        cut = 79
        while (cut > 1 && substr(s, cut, 1) != " ") cut--
        if (cut <= 1) break
        print lead(substr(s, 1, cut - 1))
        s = substr(s, cut + 1)
    }
    if (s != "") print lead(s)
}
function flush_text() {
    if (text != "") { print_wrapped(text); text = ""; last = "text" }
}
function end_usage() {
    if (in_usage) { print ".fi"; in_usage = 0; last = "usage" }
}
# A paragraph break before new running text or a synopsis: needed after an entry, after a
# synopsis and between two paragraphs of text; never right after a heading.
function paragraph() {
    if (last == "entry" || last == "usage" || (last == "text" && gap)) print ".PP"
    gap = 0
}
function heading_line(title) {
    flush_text(); end_usage()
    print ".SS \"" esc(title) "\""
    last = "head"; gap = 0
}
BEGIN {
    in_usage = 0; skipping = 0; text = ""; started = 0
    # After running text of the page's template, new text starts a paragraph of its own.
    last = after_text ? "text" : "head"; gap = after_text ? 1 : 0
}
{
    line = $0
    sub(/[ \t]+$/, "", line)
}
line == "" {
    flush_text(); end_usage()
    skipping = 0
    if (started) gap = 1
    next
}
{
    if (!started && heading != "") heading_line(heading)
    started = 1
}
line ~ /^Usage: / && skip_usage {
    skipping = 1
    next
}
skipping && line ~ /^       / { next }
{ skipping = 0 }
line ~ /^Usage: / {
    flush_text(); end_usage()
    paragraph()
    print ".nf"
    print "\\fB" esc(substr(line, 8)) "\\fR"
    in_usage = 1
    next
}
# A further usage line (indented as far as the first one's text) or a wrapped one (deeper).
in_usage && match(line, /^ +/) && RLENGTH >= 7 {
    body = substr(line, RLENGTH + 1)
    print (RLENGTH > 7 ? "    " : "") "\\fB" esc(body) "\\fR"
    next
}
{ end_usage() }
line ~ /^[A-Z][A-Za-z ]*:$/ {
    heading_line(substr(line, 1, length(line) - 1))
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
        print_wrapped(esc(desc))
        last = "entry"; gap = 0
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
    if (desc != "") print_wrapped(esc(desc))
    last = "entry"; gap = 0
    next
}
last == "entry" && text == "" && match(line, /^ +/) && RLENGTH > 2 {
    print_wrapped(esc(substr(line, RLENGTH + 1)))
    next
}
{
    body = line
    sub(/^ +/, "", body)
    if (text == "") paragraph()
    text = (text == "" ? "" : text " ") esc(body)
}
END { flush_text(); end_usage() }
