#!/bin/bash
# Runs inside a clean Debian 12 root (scripts/check-deb.sh): installs the package as a user
# would, uses the three programs as an ordinary user, removes and purges the package, and
# checks that nothing of it is left.
#   in-root.sh /tmp/kvr4par_VERSION_ARCH.deb
set -euo pipefail
deb=$1
failures=0
step() { echo "in-root: $*"; }
bad() {
    echo "in-root: FAILED: $*" >&2
    failures=$((failures + 1))
}

step "apt-get install $deb"
apt-get install -y -qq "$deb" >/tmp/install.log 2>&1 || {
    cat /tmp/install.log >&2
    exit 1
}
dpkg -L kvr4par | sort >/tmp/package-files

# --- Installed as Linux expects ------------------------------------------------------------------
version=$(kvr4 --version) || bad "kvr4 --version failed"
step "kvr4 --version: $version"
[[ $version == "kvr4 "[0-9]* ]] || bad "kvr4 --version printed '$version'"
kvr4sim --help >/dev/null || bad "kvr4sim --help failed"
for page in KVR4par kvr4 kvr4sim; do
    zcat "/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH NAME' || bad "manual page $page(1) missing"
done
grep -q 'application/x-kvr4par-skf' /usr/share/mime/globs2 2>/dev/null ||
    bad "the MIME database does not know *.skf after installation"
grep -q 'application/x-kvr4par-skf=.*kvr4par.desktop' /usr/share/applications/mimeinfo.cache 2>/dev/null ||
    bad "the desktop database does not offer kvr4par.desktop for *.skf"
# The desktop entry, the AppStream metainfo and the manual pages as installed, with the
# validators installed after the package (so that they cannot satisfy one of its dependencies).
step "validating the desktop entry, metainfo and manual pages"
if apt-get install -y -qq --no-install-recommends desktop-file-utils appstream mandoc >/tmp/validators.log 2>&1; then
    bash /tmp/deb-check/validate-metadata.sh /usr || bad "the installed metadata or manual pages are not valid"
else
    cat /tmp/validators.log >&2
    bad "the validators could not be installed"
fi
grep -qx 'Exec=/usr/bin/KVR4par %f /LOAD' /usr/share/applications/kvr4par.desktop ||
    bad "the desktop entry does not start /usr/bin/KVR4par"
bash -c 'source /usr/share/bash-completion/bash_completion
         source /usr/share/bash-completion/completions/kvr4
         COMP_WORDS=(kvr4 wr); COMP_CWORD=1; COMP_LINE="kvr4 wr"; COMP_POINT=7
         _kvr4; [ "${COMPREPLY[*]}" = write ]' || bad "bash completion of kvr4 does not complete 'wr'"

# --- As an ordinary user --------------------------------------------------------------------------
useradd -m -s /bin/bash operator1
as_user() { runuser -u operator1 -- env -i HOME=/home/operator1 PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"; }

step "kvr4sim and kvr4: write a set into the simulator and read it back"
if ! as_user bash -c '
    set -euo pipefail
    cd "$HOME"
    exec {sim}< <(exec kvr4sim --pty --mode ts --state adapter.skf)
    sim_pid=$!
    trap "kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null || true" EXIT
    read -r -t 10 -u "$sim" device
    kvr4 new --mode ts -o site.skf
    kvr4 set site.skf "Init=AT&FE0V1" "LoginTable[1].Name=SERVICE"
    kvr4 write site.skf --device "$device"
    kvr4 read --mode ts --device "$device" -o back.skf
    kvr4 show site.skf >site.txt
    kvr4 show back.skf >back.txt
    cmp site.txt back.txt
    grep -q SERVICE back.txt
'; then
    bad "the round trip through the simulator failed"
fi

step "KVR4par under Xvfb"
# A network namespace of its own: X servers of the host listen on abstract sockets that a
# chroot shares, and one of them could hold the display number that xvfb-run picks here.
if ! unshare --net -- runuser -u operator1 -- env -i HOME=/home/operator1 PATH=/usr/bin:/bin \
    LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    KVR4par >"$HOME/kvr4par.log" 2>&1 &
    pid=$!
    # The main window, not the 1x1 leader window that Qt also names after the program.
    shown() {
        xwininfo -root -tree | awk "/\"KVR4-Parameter\"/ && match(\$0, /[0-9]+x[0-9]+\\+/) {
            split(substr(\$0, RSTART, RLENGTH - 1), size, \"x\")
            if (size[1] >= 100 && size[2] >= 50) { print; found = 1; exit }
        } END { exit !found }"
    }
    for _ in $(seq 100); do
        if shown; then
            kill "$pid"; wait "$pid" 2>/dev/null
            exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "KVR4par still runs, but no window of it was found:" >&2
        xwininfo -root -tree >&2
        kill "$pid" 2>/dev/null
    else
        wait "$pid"
        echo "KVR4par ended with status $? before it showed a window" >&2
    fi
    cat "$HOME/kvr4par.log" >&2
    exit 1
'; then
    bad "KVR4par showed no window"
fi
ls "/home/operator1/.config/KVR4par/" >/dev/null 2>&1 || step "note: no settings file written in ~/.config/KVR4par"

# --- Remove and purge: nothing of the package stays -----------------------------------------------
leftovers() {
    local left=0 path
    while read -r path; do
        [ -e "$path" ] || continue
        if [ -d "$path" ]; then
            # a folder others share (/usr/share/man/man1, ...) may stay
            dpkg -S "$path" >/dev/null 2>&1 && continue
            [ -z "$(ls -A "$path")" ] && continue
        fi
        echo "  left behind: $path" >&2
        left=1
    done </tmp/package-files
    local strays
    strays=$(find /usr /etc /opt /var/lib -xdev -iname '*kvr4*' ! -path '/var/lib/dpkg/*' ! -path '/var/lib/apt/*' 2>/dev/null)
    if [ -n "$strays" ]; then
        echo "$strays" | sed 's/^/  left behind: /' >&2
        left=1
    fi
    if grep -rqs 'x-kvr4par' /usr/share/mime/globs2 /usr/share/applications/mimeinfo.cache; then
        echo "  the MIME or desktop database still names the file type" >&2
        left=1
    fi
    return $left
}
step "apt-get remove kvr4par"
apt-get remove -y -qq kvr4par >/tmp/remove.log 2>&1 || bad "apt-get remove failed"
leftovers || bad "files of the package are left after apt-get remove"
step "apt-get purge kvr4par"
apt-get purge -y -qq kvr4par >/tmp/purge.log 2>&1 || bad "apt-get purge failed"
leftovers || bad "files of the package are left after apt-get purge"
if dpkg -s kvr4par >/dev/null 2>&1; then bad "dpkg still knows kvr4par after purge"; fi

if [ "$failures" -eq 0 ]; then
    step "all checks passed"
fi
exit $((failures > 0))
