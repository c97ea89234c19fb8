#!/usr/bin/env bash
# Builds the Debian package in a clean Debian 12 root and proves it in another one:
#   the build root gets a clean export of the sources and nothing but what scripts/setup.sh
#   installs for the package build, so a missing build dependency fails here; the icons must
#   have their drawing's colours, the programs Debian's hardening, and lintian no error.
#   The install root gets the package with apt-get install ./kvr4par_*.deb: kvr4 --version runs;
#   the manual pages, completion, MIME type and desktop entry are in place; KVR4par shows its
#   window under Xvfb; kvr4sim and kvr4 write a set and read it back; apt-get remove and purge
#   leave no file of the package behind.
# Needs root (debootstrap, chroot, mounts) and the Debian mirror; without them it says why and
# exits 0 as skipped. A failure of the package exits 1.
#
# The clean root is made once and kept as a tar file; the downloaded packages, the package lists
# and the compiler cache are kept too, under $KVR4_DEBROOT_CACHE (default
# /var/cache/kvr4par-debroot), so that a rerun takes a few minutes.
#   scripts/check-deb.sh [--keep-root]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
started=$SECONDS

cache=${KVR4_DEBROOT_CACHE:-/var/cache/kvr4par-debroot}
mirror=${KVR4_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
build=build-deb
keep_root=0
[ "${1:-}" = "--keep-root" ] && keep_root=1

say() { echo "check-deb: $*"; }
skip() {
    say "skipped: $*"
    exit 0
}
fail() {
    say "FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, chroot and mounts (run: sudo scripts/check-deb.sh)"
for tool in debootstrap chroot tar; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs it)"
done

# --- 1. A clean Debian 12 root ------------------------------------------------------------------
mkdir -p "$cache/archives/partial"
base="$cache/$suite-base.tar"
if [ ! -f "$base" ]; then
    say "making the clean root (debootstrap $suite, once)"
    tmp_root="$cache/making-root"
    rm -rf --one-file-system "$tmp_root"
    if ! debootstrap --variant=minbase --include=xvfb,xauth,x11-utils,bash-completion \
        --cache-dir="$cache/archives" "$suite" "$tmp_root" "$mirror" >"$cache/debootstrap.log" 2>&1; then
        tail -5 "$cache/debootstrap.log" >&2
        rm -rf --one-file-system "$tmp_root"
        skip "debootstrap could not make a $suite root from $mirror (see $cache/debootstrap.log)"
    fi
    chroot "$tmp_root" apt-get clean
    tar -C "$tmp_root" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf --one-file-system "$tmp_root"
fi

mkdir -p "$cache/lists/partial" "$cache/ccache"
roots=()
mounts=()
cleanup() {
    local i r
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
    done
    for r in "${roots[@]}"; do
        if [ "$keep_root" -eq 1 ]; then
            say "root kept in $r"
        elif ! findmnt -rn -o TARGET | grep -q "^$r"; then
            rm -rf --one-file-system "$r"
        else
            say "left $r in place: something is still mounted below it" >&2
        fi
    done
}
trap cleanup EXIT
mount_in() { # mount_in ROOT TARGET mount-arguments...
    local target=$1$2
    shift 2
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}
# new_root NAME: a fresh copy of the clean root, with its own /proc and a private
# pseudo-terminal instance and no host devices (no serial device of this machine is visible
# inside, so nothing can open one); prints its path.
new_root() {
    local r
    r=$(mktemp -d "/var/tmp/kvr4par-$1.XXXXXX")
    roots+=("$r")
    tar -C "$r" -xf "$base"
    mount_in "$r" /proc -t proc proc
    mount_in "$r" /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
    rm -f "$r/dev/ptmx" && ln -s pts/ptmx "$r/dev/ptmx"
    mount_in "$r" /var/cache/apt/archives --bind "$cache/archives"
    mount_in "$r" /var/lib/apt/lists --bind "$cache/lists"
    cp /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
    root=$r
}
# in_root ROOT [NAME=VALUE...] COMMAND...: runs a command inside with a clean environment.
in_root() {
    local r=$1
    shift
    chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 HOME=/root \
        DEBIAN_FRONTEND=noninteractive "$@"
}
apt_update() {
    if ! in_root "$1" apt-get update -qq >"$1/tmp/update.log" 2>&1; then
        cat "$1/tmp/update.log" >&2
        skip "apt-get update in the clean root cannot reach $mirror"
    fi
}

# --- 2. Build the package in a clean root ---------------------------------------------------------
new_root build
broot=$root
apt_update "$broot"
# The sources as the repository holds them (tracked and new files, without build trees).
mkdir "$broot/src"
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$src" ls-files -z --cached --others --exclude-standard |
        (cd "$src" && xargs -0 tar --no-recursion --ignore-failed-read -cf - 2>/dev/null) |
        tar -C "$broot/src" -xf -
else
    tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$broot/src" -xf -
fi
# ccache only makes a rerun faster; the build does not depend on it.
mount_in "$broot" /var/cache/kvr4par-ccache --bind "$cache/ccache"
in_root "$broot" apt-get install -y -qq --no-install-recommends ccache >/dev/null 2>&1 || true
say "building the package in a clean root (scripts/setup.sh --preset deb)"
if ! in_root "$broot" CCACHE_DIR=/var/cache/kvr4par-ccache bash -c \
    'cd /src && scripts/setup.sh --preset deb && cd build-deb && cpack -G DEB' >"$broot/tmp/build.log" 2>&1; then
    tail -40 "$broot/tmp/build.log" >&2
    fail "the package does not build in a clean Debian 12 root with what scripts/setup.sh installs"
fi
mkdir -p "$build"
rm -f "$build"/kvr4par_*.deb
cp "$broot"/src/build-deb/kvr4par_*.deb "$build/"
deb=$(ls "$build"/kvr4par_*.deb)
say "package $deb"

# The icons as drawn: the centre of the 256 px program icon lies on the blue adapter body
# (a renderer that drops the gradients leaves it black).
icon=usr/share/icons/hicolor/256x256/apps/kvr4par.png
pixel=$(in_root "$broot" bash -c "rm -rf /tmp/pkg && dpkg-deb -x /src/$deb /tmp/pkg &&
    perl /src/packaging/deb-check/png-pixel.pl /tmp/pkg/$icon") || fail "cannot read the packaged $icon"
read -r red green blue alpha <<<"$pixel"
say "centre of the packaged 256 px icon: red $red green $green blue $blue alpha $alpha"
((alpha > 200 && blue > 120 && blue > red + 60 && blue > green + 30)) ||
    fail "the packaged icon $icon lost its colours (centre pixel $pixel, expected the blue body)"

# Debian's hardening in every program: relro bound at start, stack protector, fortified calls.
for prog in KVR4par kvr4 kvr4sim; do
    facts=$(in_root "$broot" bash -c "readelf -d /tmp/pkg/usr/bin/$prog; readelf -lW /tmp/pkg/usr/bin/$prog;
        readelf --dyn-syms -W /tmp/pkg/usr/bin/$prog") || fail "cannot read /usr/bin/$prog"
    grep -q GNU_RELRO <<<"$facts" || fail "$prog has no read-only relocations (relro)"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$facts" || fail "$prog is not linked with -z now (bindnow)"
    grep -q __stack_chk_fail <<<"$facts" || fail "$prog is built without the stack protector"
done
symbols=$(in_root "$broot" readelf --dyn-syms -W /tmp/pkg/usr/bin/kvr4) || fail "cannot read /usr/bin/kvr4"
grep -q '_chk@' <<<"$symbols" || fail "kvr4 calls no fortified function (_FORTIFY_SOURCE missing)"
say "hardening: relro, bindnow, stack protector and fortified calls in place"

# lintian: errors fail the check, warnings are listed.
in_root "$broot" apt-get install -y -qq --no-install-recommends lintian >/dev/null 2>&1 ||
    fail "lintian cannot be installed in the clean root"
lintian_status=0
in_root "$broot" lintian --fail-on error --tag-display-limit 0 "/src/$deb" >"$broot/tmp/lintian.log" 2>&1 ||
    lintian_status=$?
sed 's/^/check-deb: lintian: /' "$broot/tmp/lintian.log"
((lintian_status == 0)) || fail "lintian found errors in the package"

depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "the package does not depend on libqt6widgets6"
[[ $depends == *qt6-qpa-plugins* ]] || fail "the package does not depend on qt6-qpa-plugins"
if grep -qE -- '-dev\b|build-essential|cmake|ninja|gtest|gmock' <<<"$depends"; then
    fail "the package depends on build packages: $depends"
fi
for f in ./usr/bin/KVR4par ./usr/bin/kvr4 ./usr/bin/kvr4sim ./usr/share/doc/kvr4par/copyright \
    ./usr/share/doc/kvr4par/changelog.Debian.gz ./usr/share/man/man1/kvr4.1.gz \
    ./usr/share/man/man1/kvr4sim.1.gz ./usr/share/man/man1/KVR4par.1.gz \
    ./usr/share/metainfo/org.example.kvr4par.metainfo.xml ./usr/share/kvr4par/KVR4par_E.LTF \
    ./usr/share/kvr4par/KVR4par_D.html ./usr/share/kvr4par/KVR4par_E.html \
    ./usr/share/applications/kvr4par.desktop ./usr/share/mime/packages/kvr4par.xml \
    ./usr/share/bash-completion/completions/kvr4 ./usr/share/icons/hicolor/48x48/apps/kvr4par.png; do
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx -- "$f" || fail "the package lacks $f"
done

# --- 3. Install, use, remove in another clean root (packaging/deb-check/in-root.sh) ------------
new_root install
iroot=$root
apt_update "$iroot"
cp "$deb" "$iroot/tmp/"
cp -r packaging/deb-check "$iroot/tmp/deb-check"
if in_root "$iroot" bash /tmp/deb-check/in-root.sh "/tmp/$(basename "$deb")"; then
    say "passed in $((SECONDS - started)) s"
else
    fail "the package did not pass in the clean root (after $((SECONDS - started)) s)"
fi
