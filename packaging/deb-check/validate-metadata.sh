#!/bin/sh
# Validates the installed desktop metadata and manual pages of KVR4-Parameter (its own files
# only, so that it can run on /usr): the desktop
# entry (desktop-file-validate), the AppStream metainfo (appstreamcli validate, without the
# network; its launchable must be an installed desktop entry), the MIME package (well-formed
# XML) and every manual page (mandoc -T lint, which must find nothing at all).
#   validate-metadata.sh ROOTPREFIX     e.g. /tmp/root/usr, or the prefix of cmake --install
# Exit status 0 when everything is clean, 1 otherwise (each finding is printed), 2 for a
# missing tool or a wrong argument.
set -u
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: $0 ROOTPREFIX (the installed prefix, such as ROOT/usr)" >&2
    exit 2
fi
prefix=${1%/}
share=$prefix/share
for tool in desktop-file-validate appstreamcli mandoc; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing (packages desktop-file-utils, appstream, mandoc)" >&2
        exit 2
    fi
done

status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}
# Runs a checker; any output counts as a finding, whatever its exit status says.
check() {
    what=$1
    shift
    if ! out=$("$@" 2>&1) || [ -n "$out" ]; then
        fail "$what"
        printf '%s\n' "$out" | sed 's/^/    /' >&2
    else
        echo "ok: $what"
    fi
}

found=0
for entry in "$share"/applications/kvr4par*.desktop; do
    [ -f "$entry" ] || continue
    found=1
    check "desktop-file-validate ${entry#"$prefix"/}" desktop-file-validate "$entry"
done
[ "$found" -eq 1 ] || fail "no desktop entry under $share/applications"

found=0
for info in "$share"/metainfo/org.example.kvr4par*.metainfo.xml; do
    [ -f "$info" ] || continue
    found=1
    if out=$(appstreamcli validate --no-net --no-color "$info" 2>&1); then
        echo "ok: appstreamcli validate ${info#"$prefix"/}"
    else
        fail "appstreamcli validate ${info#"$prefix"/}"
        printf '%s\n' "$out" | sed 's/^/    /' >&2
    fi
    for id in $(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$info"); do
        [ -f "$share/applications/$id" ] || fail "${info#"$prefix"/} launches $id, which is not installed"
    done
done
[ "$found" -eq 1 ] || fail "no AppStream metainfo under $share/metainfo"

found=0
for package in "$share"/mime/packages/kvr4par*.xml; do
    [ -f "$package" ] || continue
    found=1
    if command -v xmllint >/dev/null 2>&1; then
        check "xmllint ${package#"$prefix"/}" xmllint --noout "$package"
    fi
done
[ "$found" -eq 1 ] || fail "no MIME package under $share/mime/packages"

found=0
for page in "$share"/man/man1/KVR4par.1* "$share"/man/man1/kvr4.1* "$share"/man/man1/kvr4sim.1*; do
    [ -f "$page" ] || continue
    found=1
    check "mandoc -T lint ${page#"$prefix"/}" mandoc -T lint -W style "$page"
done
[ "$found" -eq 1 ] || fail "no manual page under $share/man/man1"

[ "$status" -eq 0 ] && echo "all desktop metadata and manual pages are clean"
exit "$status"
