#!/bin/sh
# Fails when mandoc has anything to say about a manual page, down to its style notes.
#   lint-manpages.sh PAGE...      (a page may be gzip-compressed)
set -u
if ! command -v mandoc >/dev/null 2>&1; then
    echo "mandoc is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi
status=0
for page in "$@"; do
    if [ ! -f "$page" ]; then
        echo "$page: no such page" >&2
        status=1
        continue
    fi
    # mandoc -T lint prints one line per finding; its exit status counts only errors.
    findings=$(mandoc -T lint -W style "$page" 2>&1)
    if [ -n "$findings" ]; then
        printf '%s\n' "$findings" >&2
        status=1
    else
        echo "$page: mandoc -T lint finds nothing"
    fi
done
exit "$status"
